// What a waiting-batch card shows at one instant of its clock.
import type { WaitingBatch, WaitingFile } from "../../../service/records";
import type { FileStatus } from "../../../status/fileStatus";
import {
  clientOfPath,
  isConflictCopy,
  parentFolders,
} from "../../../status/paths";
import {
  absoluteDuePhrase,
  duePhrase,
  formatTemplate,
  parseInstant,
} from "../../../text/format";
import { comparePaths } from "../../../text/nameOrder";
import { texts } from "../../../text/texts";

export interface Arrival {
  path: string;
  status: FileStatus;
}

// One file row of a card: a file of the batch (with the sync problem that outranks the batch's badge, when
// it has one), or a file arriving with its own status.
export type CardRow =
  | {
      path: string;
      file: WaitingFile;
      arrival?: undefined;
      problem?: FileStatus | null;
    }
  | {
      path: string;
      file?: undefined;
      arrival: FileStatus;
      problem?: undefined;
    };

// The batch's files that lie in other folders than the one shown: how many, and the folder when they all
// lie in one (its name below the client's, and its path to go there).
export interface Elsewhere {
  count: number;
  folder: string | null;
  path: string | null;
}

// The rows a card draws, and the files it stands for beyond them: counted only (`more`), listed among the
// folder's rows below the card (`below`), or lying in other folders (`elsewhere`).
export interface CardRows {
  rows: CardRow[];
  more: number;
  below?: number;
  elsewhere?: Elsewhere;
}

// A card draws this many files at most: a batch of thousands would push the list out of reach.
export const CARD_ROWS = 5;

// The activity view's card: the batch's first files by folder and name, so that the rows keep their places
// whatever order the service sends them in, the engine's conflict copies left out.
export function batchRows(batch: WaitingBatch): CardRows {
  const files = batch.files.filter((f) => !isConflictCopy(f.path));
  return {
    rows: [...files]
      .sort((a, b) => comparePaths(a.path, b.path))
      .slice(0, CARD_ROWS)
      .map((file) => ({ path: file.path, file })),
    more: Math.max(0, files.length - CARD_ROWS),
  };
}

export interface CardState {
  client: string;
  headingId: string;
  paused: boolean;
  going: boolean;
  progress: number;
  statusLine: string;
  rowStatus: FileStatus;
}

export function cardState(
  batch: WaitingBatch | null | undefined,
  rows: readonly CardRow[],
  sending: boolean,
  now: number,
): CardState {
  const firstPath = batch?.files[0]?.path ?? rows[0]?.path ?? "";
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
  const statusLine = batch
    ? batchLine(due, paused, going, now)
    : texts.waiting.preparing;
  const rowStatus: FileStatus = going
    ? { key: "sending", tone: "info", canNotify: false }
    : paused
      ? { key: "held", tone: "info", canNotify: false }
      : { key: "scheduled", tone: "info", canNotify: false };
  return {
    client,
    headingId: "waiting-" + (batch ? batch.workspaceId : client),
    paused,
    going,
    progress,
    statusLine,
    rowStatus,
  };
}

// The instants after `now` at which the batch turns by time alone: paused to counting down, counting down
// to going. Rows outside the card follow them without a tick of their own.
export function nextBatchTurn(
  batch: WaitingBatch | null | undefined,
  now: number,
): number {
  let next = Number.POSITIVE_INFINITY;
  if (!batch) return next;
  for (const at of [parseInstant(batch.pausedUntil), parseInstant(batch.dueAt)])
    if (at > now && at < next) next = at;
  return next;
}

// Element ids for cards drawn side by side: a workspace with two batches gets two ids, the later ones with
// a number after them, never the id of another card.
export function uniqueIds(ids: readonly string[]): string[] {
  const taken = new Set(ids);
  const given = new Set<string>();
  return ids.map((id) => {
    let unique = id;
    for (let n = 2; given.has(unique); n++) {
      unique = `${id}-${n}`;
      if (taken.has(unique)) unique = id;
    }
    given.add(unique);
    return unique;
  });
}

// A due time the service gave in a form that does not parse is told as "soon", never as a blank or "null".
function batchLine(
  due: number,
  paused: boolean,
  going: boolean,
  now: number,
): string {
  const known = !Number.isNaN(due);
  if (paused)
    return known
      ? formatTemplate(texts.waiting.paused, {
          when: absoluteDuePhrase(due, now),
        })
      : texts.waiting.pausedNoTime;
  if (going) return texts.waiting.sendingNow;
  const when = known ? duePhrase(due, now) : texts.waiting.soon;
  return when === null
    ? texts.waiting.sendingNow
    : formatTemplate(texts.waiting.leaves, { when });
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

// Whether a change of the send-now fill glides or is simply drawn. A batch that collects for minutes moves
// its fill by less than a pixel a second (`pace`, the share it moves in a second of the clock): such a
// glide cannot be seen, yet it keeps the web view drawing every frame for a second, so the fill of a slow
// batch steps one device pixel at a time. A fill that moves a whole device pixel a second or more glides,
// and so does a jump of two pixels or more (a due time moved later).
export function fillGlides(
  previous: number,
  next: number,
  pace: number,
  widthDevicePx: number,
): boolean {
  const moved = Math.abs(next - previous) * widthDevicePx;
  if (moved < 1) return false;
  return pace * widthDevicePx >= 1 || moved >= 2;
}

// The fill's share as drawn: whole device pixels of the button, so that a second in which the fill moves
// less than a pixel changes nothing on screen and costs no frame. Empty and full stay exact; a width not yet
// known draws the share as it is.
export function wholePixelShare(share: number, widthDevicePx: number): number {
  if (!(widthDevicePx > 0)) return share;
  return Math.round(share * widthDevicePx) / widthDevicePx;
}
