// The notice at the top of the window about a location change: what it says, and when it goes.
import { formatCount, formatTemplate } from "../../../text/format";
import { texts } from "../../../text/texts";

// What became of files saved at the old place while the move ran; null when there were none.
export type MoveAnswer = {
  savedMeanwhile?: number;
  keptBehind?: number;
} | null;

export type LocationOutcome =
  // The folder went to its new place from `from`.
  | { kind: "moved"; answer: MoveAnswer; from: string }
  // A move stopped part-way, or one the start ended: the text says where the files are.
  | { kind: "stopped"; text: string }
  | { kind: "closed" };

// The account of files saved at the old place while the move ran, or "" for none.
export function savedMeanwhileText(answer: MoveAnswer, from: string): string {
  const carried = answer?.savedMeanwhile ?? 0;
  const kept = answer?.keptBehind ?? 0;
  const parts: string[] = [];
  if (carried > 0)
    parts.push(
      formatTemplate(texts.status.changePathSavedCarried, {
        n: formatCount(carried),
      }),
    );
  if (kept > 0)
    parts.push(
      formatTemplate(texts.status.changePathSavedKept, {
        n: formatCount(kept),
        place: from,
      }),
    );
  return parts.join(" ");
}

// The notice after an outcome, null for none. A finished move replaces any earlier account (the files are
// together again at one place); a stopped one says where they are until the user closes it.
export function noticeAfter(outcome: LocationOutcome): string | null {
  switch (outcome.kind) {
    case "moved":
      return savedMeanwhileText(outcome.answer, outcome.from) || null;
    case "stopped":
      return outcome.text;
    case "closed":
      return null;
  }
}
