import { useRef, useState } from "react";
import { useMotionInView } from "../../../components/useMotionInView";
import type { FileStatus, FileStatusKey } from "../../../status/fileStatus";
import { texts } from "../../../text/texts";
import { BadgeGlyph } from "./viewIcons";

const PULSE_MS = 1_600;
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

// Every pulsing badge on screen shares one phase, locked to the wall clock, however late it was drawn.
export function pulseDelay(nowMs: number): string {
  return `-${nowMs % PULSE_MS}ms`;
}

const delayNow = () => pulseDelay(Date.now());

function Badge({ status }: { status: FileStatus }) {
  const [delay] = useState(delayNow);
  const word = statusWord(status.key);
  const pulsing = PULSING.has(status.key);
  const badge = useRef<HTMLSpanElement>(null);
  useMotionInView(badge, { moving: pulsing, restartDelay: delayNow });
  return (
    <span
      ref={badge}
      className={`status-badge${pulsing ? " status-badge-pulse" : ""}`}
      style={{
        color: `var(--tone-${status.tone}-fg)`,
        animationDelay: pulsing ? delay : undefined,
      }}
      role="img"
      aria-label={word}
      title={word}
    >
      <BadgeGlyph k={status.key} />
    </span>
  );
}

// Nothing for a file that is all right; a new key draws a new badge, which takes a fresh delay.
export function StatusBadge({
  status,
}: {
  status: FileStatus | null | undefined;
}) {
  if (!status || status.key === "synced") return null;
  return <Badge key={status.key} status={status} />;
}
