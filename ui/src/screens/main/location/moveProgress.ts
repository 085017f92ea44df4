// How far a location change is, as the native side reports it with "folder:moving": first the files the new
// place already holds compared, then the move.
import { formatCount, formatTemplate } from "../../../text/format";
import { texts } from "../../../text/texts";

export type MoveProgress = {
  phase?: "comparing" | "moving";
  done: number;
  total: number;
  bytesDone?: number;
  bytesTotal?: number;
};

// The line under the confirmation, or null before anything is counted.
export function progressText(progress: MoveProgress | undefined) {
  if (!progress || !(progress.total > 0)) return null;
  return formatTemplate(
    progress.phase === "comparing"
      ? texts.status.changePathComparing
      : texts.status.changePathProgress,
    { n: formatCount(progress.done), total: formatCount(progress.total) },
  );
}

// The bar of a move's bytes, or null while nothing is being moved.
export function progressBar(progress: MoveProgress | undefined) {
  if (!progress || !(progress.total > 0) || progress.phase !== "moving")
    return null;
  const max = progress.bytesTotal ?? 0;
  return max > 0 ? { max, value: progress.bytesDone ?? 0 } : null;
}
