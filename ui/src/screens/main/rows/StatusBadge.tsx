import { useRef } from "react";
import { usePulse } from "../../../components/usePulse";
import type { FileStatus, FileStatusKey } from "../../../status/fileStatus";
import { texts } from "../../../text/texts";
import { BadgeGlyph } from "./viewIcons";

const PULSING = new Set<FileStatusKey>([
  "downloading",
  "uploading",
  "queued",
  "waitingUpload",
  "scheduled",
  "sending",
]);

export function statusWord(key: FileStatusKey): string {
  return texts.file[key];
}

function Badge({ status }: { status: FileStatus }) {
  const word = statusWord(status.key);
  const pulsing = PULSING.has(status.key);
  const badge = useRef<HTMLSpanElement>(null);
  usePulse(badge, pulsing);
  return (
    <span
      ref={badge}
      className={`status-badge${pulsing ? " status-badge-pulse" : ""}`}
      style={{ color: `var(--tone-${status.tone}-fg)` }}
      role="img"
      aria-label={word}
      title={word}
    >
      <BadgeGlyph k={status.key} />
    </span>
  );
}

// Nothing for a file that is all right; a new key draws a new badge.
export function StatusBadge({
  status,
}: {
  status: FileStatus | null | undefined;
}) {
  if (!status || status.key === "synced") return null;
  return <Badge key={status.key} status={status} />;
}
