import { texts } from "../../../text/texts";
import { progressBar, progressText, type MoveProgress } from "./moveProgress";

// How far the change is, under its confirmation: the files compared or moved, and a big file's bytes.
export function ChangeProgress({ progress }: { progress?: MoveProgress }) {
  const text = progressText(progress);
  const bar = progressBar(progress);
  if (text === null) return null;
  return (
    <>
      <p className="confirm-description confirm-detail" role="status">
        {text}
      </p>
      {bar && (
        <progress
          className="move-progress"
          aria-label={texts.status.changePath}
          max={bar.max}
          value={bar.value}
        />
      )}
    </>
  );
}
