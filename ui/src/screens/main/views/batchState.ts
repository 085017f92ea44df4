// What a waiting-batch card shows at one instant of its clock.
import type { WaitingBatch } from "../../../service/records";
import type { FileStatus } from "../../../status/fileStatus";
import { clientOfPath, parentFolders } from "../../../status/paths";
import { absoluteDuePhrase, duePhrase, formatTemplate, parseInstant } from "../../../text/format";
import { texts } from "../../../text/texts";

export interface Arrival {
  path: string;
  status: FileStatus;
}

export interface CardState {
  client: string;
  headingId: string;
  paused: boolean;
  going: boolean;
  progress: number;
  statusLine: string;
  rowStatus: FileStatus;
  extra: Arrival[];
}

export function cardState(
  batch: WaitingBatch | null | undefined,
  arriving: readonly Arrival[],
  sending: boolean,
  now: number,
): CardState {
  const firstPath = batch?.files[0]?.path ?? arriving[0]?.path ?? "";
  const client = clientOfPath(firstPath) ?? "";
  const pausedUntil = parseInstant(batch?.pausedUntil);
  const paused = !!batch && pausedUntil > now;
  const due = batch ? parseInstant(batch.dueAt) : 0;
  const start = batch ? parseInstant(batch.startedAt) : 0;
  const going = !!batch && (sending || (!paused && now >= due));
  let progress = 0;
  if (batch && !paused) {
    progress = going
      ? 1
      : Math.min(1, Math.max(0, (now - start) / Math.max(1, due - start)));
    if (Number.isNaN(progress)) progress = 0;
  }
  let statusLine: string;
  const phrase = batch ? duePhrase(due, now) : null;
  if (!batch) statusLine = texts.waiting.preparing;
  else if (paused)
    statusLine = formatTemplate(texts.waiting.paused, { when: absoluteDuePhrase(due, now) });
  else if (going || phrase === null) statusLine = texts.waiting.sendingNow;
  else statusLine = formatTemplate(texts.waiting.leaves, { when: phrase });
  const rowStatus: FileStatus = going
    ? { key: "sending", tone: "info", canNotify: false }
    : paused
      ? { key: "held", tone: "info", canNotify: false }
      : { key: "scheduled", tone: "info", canNotify: false };
  const inBatch = new Set(batch?.files.map((f) => f.path) ?? []);
  return {
    client,
    headingId: "waiting-" + (batch ? batch.workspaceId : client),
    paused,
    going,
    progress,
    statusLine,
    rowStatus,
    extra: arriving.filter((a) => !inBatch.has(a.path)),
  };
}

// The folders below the client's that lead to a file.
export function trailOf(path: string): string {
  return parentFolders(path).slice(1).join(" › ");
}

export function baseName(path: string): string {
  return path.slice(path.lastIndexOf("/") + 1);
}

export function joinPresent(parts: (string | null | undefined)[]): string {
  return parts.filter((p) => p).join(" · ");
}

// Whether a change of the send-now fill glides over the clock's second or is simply drawn. A batch that
// collects for minutes moves its fill by a fraction of a pixel a second: such a glide cannot be seen, yet
// it keeps the web view drawing every frame for as long as the card is shown. A change of a whole device
// pixel or more glides.
export function fillGlides(previous: number, next: number, widthDevicePx: number): boolean {
  return Math.abs(next - previous) * widthDevicePx >= 1;
}
