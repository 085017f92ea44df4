// The footer's reading of the sync overview: an icon, a tone, a word and a hint.
import type { StopReason, SyncOverview } from "../../sync/overview";
import { formatCount, formatTemplate, plural } from "../../text/format";
import { texts } from "../../text/texts";

export type SyncIcon =
  "clock" | "pauseCircle" | "spinner" | "offline" | "warning" | "checkCircle";
export type FooterTone =
  "brand" | "progress" | "warning" | "danger" | "neutral";

export interface SyncDescription {
  icon: SyncIcon;
  tone: FooterTone;
  word: string;
  hint: string;
}

// Where the user can mend what stopped the folder; a reason that a newer native
// side might add reads as "other".
const stoppedHints: Partial<Record<StopReason, string>> = {
  ignores: texts.sync.stoppedIgnores,
  folderMissing: texts.sync.stoppedFolderMissing,
  markerMissing: texts.sync.stoppedMarkerMissing,
  diskFull: texts.sync.stoppedDiskFull,
};

// Why the folder is stopped. Files missing from its place are counted, and
// never is the marker to be made again then: the engine would tell the office
// they were deleted. The program makes it again itself once nothing is missing.
function stoppedHint(reason: StopReason, overview: SyncOverview): string {
  const s = texts.sync;
  const place = overview.movedTo ?? "";
  const missing = overview.missing ?? 0;
  if (reason === "markerMissing" && missing > 0) {
    const [one, many] = place
      ? [s.missingMovedOne, s.missingMovedMany]
      : [s.missingOne, s.missingMany];
    // One pass: a place whose name holds braces is shown as it is.
    return formatTemplate(missing === 1 ? one : many, {
      n: formatCount(missing),
      place,
    });
  }
  if (reason === "folderReplaced")
    return formatTemplate(s.stoppedFolderReplaced, {
      n: formatCount(missing),
    });
  if (reason === "folderMissing" && place)
    return formatTemplate(s.stoppedFolderMovedTo, { place });
  return stoppedHints[reason] ?? s.stoppedOther;
}

export function describeSyncState(
  overview: SyncOverview | null,
  now: number,
): SyncDescription {
  const s = texts.sync;
  switch (overview?.state) {
    case "notSetUp":
      return { icon: "clock", tone: "neutral", word: s.notSetUp, hint: "" };
    case "paused":
      return {
        icon: "pauseCircle",
        tone: "neutral",
        word: s.paused,
        hint: s.pausedHint,
      };
    case "connecting":
      return { icon: "spinner", tone: "neutral", word: s.connecting, hint: "" };
    case "offline":
      return {
        icon: "offline",
        tone: "warning",
        word: s.offline,
        hint: s.offlineHint,
      };
    case "problems":
      if (overview.stopped) {
        return {
          icon: "warning",
          tone: "danger",
          word: s.stopped,
          hint: stoppedHint(overview.stopped, overview),
        };
      }
      return {
        icon: "warning",
        tone: "danger",
        word: plural(overview.problems, s.problemsOne, s.problemsMany),
        hint: s.problemsHint,
      };
    case "syncing": {
      const remaining = overview.toDownload + overview.toUpload;
      return {
        icon: "spinner",
        tone: "progress",
        word: s.syncing,
        hint:
          remaining === 0
            ? ""
            : plural(remaining, s.remainingOne, s.remainingMany),
      };
    }
    case "upToDate": {
      const minutes = Math.floor((now - overview.checkedAt) / 60_000);
      return {
        icon: "checkCircle",
        tone: "brand",
        word: s.upToDate,
        hint:
          minutes < 1
            ? s.checkedNow
            : formatTemplate(s.checkedAgo, { n: minutes }),
      };
    }
    default:
      // "starting", no overview yet, and any state a newer native side might add.
      return { icon: "clock", tone: "neutral", word: s.starting, hint: "" };
  }
}

// The first instant after `now` at which the description above reads differently by time alone: the
// minutes since the last check of a folder up to date. Every other state, and no overview, never changes
// by time (Infinity): the footer then keeps no clock at all.
export function syncHintChangesAt(
  overview: SyncOverview | null,
  now: number,
): number {
  if (overview?.state !== "upToDate") return Infinity;
  const minutes = Math.floor((now - overview.checkedAt) / 60_000);
  return overview.checkedAt + Math.max(1, minutes + 1) * 60_000;
}
