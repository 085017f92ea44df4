// The folder view's pure rules: the client's batch, the files arriving, the rows shown and their status,
// the listing's poll period, and the next instant at which one of these changes with time alone.
import type {
  PathSyncInfo,
  WaitingBatch,
  WaitingFile,
} from "../../../service/records";
import {
  applyMark,
  deriveFileStatus,
  directoryStatus,
  localProblem,
  newestNoticeAt,
  notifiedRecently,
  RECENT_NOTICE_MS,
  SCHEDULE_GRACE_MS,
  type FileStatus,
} from "../../../status/fileStatus";
import type { FolderEntry } from "../../../status/folderEntry";
import {
  clientOfPath,
  isConflictCopy,
  parentFolders,
} from "../../../status/paths";
import { nextMidnight } from "../../../text/days";
import {
  CARD_ROWS,
  cardState,
  nextBatchTurn,
  trailOf,
  type Arrival,
  type CardRow,
  type CardRows,
  type CardState,
  type Elsewhere,
} from "../batches/batchState";

export const ARRIVAL_WINDOW_MS = 90_000;
export const STATUS_BATCH = 500;
export const ARRIVING_PERIOD_MS = 1_500;
export const MOVING_PERIOD_MS = 3_000;
export const RESTING_PERIOD_MS = 30_000;

// The client's pending notices: the batches with files whose first file lies in this client's folder. A
// client may have more than one, each with its own due time.
export function clientBatches(
  waiting: readonly WaitingBatch[],
  client: string | null,
  clientMailEnabled: boolean | null,
): WaitingBatch[] {
  if (clientMailEnabled !== true || client === null) return [];
  return waiting.filter(
    (b) => b.files.length > 0 && clientOfPath(b.files[0].path) === client,
  );
}

// The text whose change reloads the listing at once.
export function batchIdsOf(batches: readonly WaitingBatch[]): string {
  return batches.map((b) => b.files.map((f) => f.fileId).join(",")).join(";");
}

export interface ArrivalInputs {
  atRoot: boolean;
  syncPaused: boolean;
  clientMailEnabled: boolean | null;
  entries: readonly FolderEntry[] | null;
  statuses: ReadonlyMap<string, PathSyncInfo>;
  batchPaths: ReadonlySet<string>;
  firstSeen: ReadonlyMap<string, number>;
  // Files being sent now, or just sent: they leave the batch, they do not arrive.
  marked: (fileId: string | undefined) => boolean;
  now: number;
  // The client's batches, whose due and pause instants turn their files' rows.
  batches?: readonly WaitingBatch[];
}

const UPLOADING = new Set(["uploading", "waitingUpload"]);

const parsed = (iso: string | null | undefined) =>
  iso ? Date.parse(iso) : Number.NaN;

// Whether the folder is known to be a client's: the client has a batch, or the service filed a file here
// under a workspace. A top-level folder the office has no workspace for is no client: nothing of it is sent.
function isClientFolder(i: Omit<ArrivalInputs, "now">): boolean {
  if (i.batchPaths.size > 0) return true;
  for (const info of i.statuses.values()) if (info.workspaceId) return true;
  return false;
}

// The entries that may be arriving at all, and the instant their 90 s window began (NaN when it has none).
// A file the service filed under no workspace never joins a notice; one it has no record of yet joins
// only in a folder known to be a client's.
function arrivalCandidates(
  i: Omit<ArrivalInputs, "now">,
): { entry: FolderEntry; since: number }[] {
  if (i.atRoot || i.syncPaused || i.clientMailEnabled !== true || !i.entries)
    return [];
  const out: { entry: FolderEntry; since: number }[] = [];
  let client: boolean | null = null;
  for (const entry of i.entries) {
    if (entry.isDir || entry.incoming || i.batchPaths.has(entry.path)) continue;
    // The engine's conflict copy is no document for the client.
    if (entry.local?.kind === "conflict") continue;
    const info = i.statuses.get(entry.path);
    if (info) {
      if (!info.workspaceId || i.marked(info.fileId)) continue;
      out.push({
        entry,
        since: info.notification ? Number.NaN : parsed(info.addedAt),
      });
      continue;
    }
    client ??= isClientFolder(i);
    if (!client) continue;
    out.push({ entry, since: i.firstSeen.get(entry.path) ?? Number.NaN });
  }
  return out;
}

export function findArrivals(i: ArrivalInputs): Arrival[] {
  const out: Arrival[] = [];
  for (const { entry, since } of arrivalCandidates(i)) {
    const info = i.statuses.get(entry.path);
    const uploading = UPLOADING.has(entry.local?.kind);
    const recent = i.now - since < ARRIVAL_WINDOW_MS;
    const arriving = info
      ? info.notification?.state === "pending" || recent
      : uploading || recent;
    if (arriving)
      out.push({
        path: entry.path,
        status:
          localProblem(entry.local) ??
          (uploading
            ? { key: "uploading", tone: "progress", canNotify: false }
            : { key: "scheduled", tone: "info", canNotify: false }),
      });
  }
  return out;
}

function cardRow(
  entry: FolderEntry,
  files: ReadonlyMap<string, WaitingFile>,
  arriving: ReadonlyMap<string, FileStatus>,
): CardRow | null {
  const { path } = entry;
  const file = files.get(path);
  // The engine's conflict copy stays among the rows, marked as such.
  if (file)
    return entry.local?.kind === "conflict"
      ? null
      : { path, file, problem: localProblem(entry.local) };
  const arrival = arriving.get(path);
  return arrival ? { path, arrival } : null;
}

// The folder's card: the files listed here that are in the client's batch or arriving, in listing order,
// the first few drawn and the rest left among the rows below it, where they can be reached and selected;
// and the batch's files in other folders, counted with the folder they lie in when they all lie in one.
export function folderCard(
  entries: readonly FolderEntry[] | null,
  batch: WaitingBatch | null,
  arrivals: readonly Arrival[],
): CardRows {
  const card: CardRows = { rows: [], more: 0, below: 0 };
  if (!entries || (batch === null && arrivals.length === 0)) return card;
  const files = new Map(batch?.files.map((f) => [f.path, f]));
  const arriving = new Map(arrivals.map((a) => [a.path, a.status]));
  const listed = new Set<string>();
  for (const entry of entries) {
    listed.add(entry.path);
    const row = cardRow(entry, files, arriving);
    if (row === null) continue;
    if (card.rows.length < CARD_ROWS) card.rows.push(row);
    else card.below!++;
  }
  card.elsewhere = elsewhere(
    (batch?.files ?? []).filter(
      (f) => !listed.has(f.path) && !isConflictCopy(f.path),
    ),
  );
  return card;
}

export interface FolderCard {
  batch: WaitingBatch | null;
  rows: CardRows;
}

// One card for each of the client's batches, each with its own countdown; the files arriving join the
// first. Without a batch, a card of the arrivals alone, or none.
export function folderCards(
  entries: readonly FolderEntry[] | null,
  batches: readonly WaitingBatch[],
  arrivals: readonly Arrival[],
): FolderCard[] {
  if (batches.length === 0)
    return arrivals.length > 0 && entries
      ? [{ batch: null, rows: folderCard(entries, null, arrivals) }]
      : [];
  return batches.map((batch, i) => ({
    batch,
    rows: folderCard(entries, batch, i === 0 ? arrivals : []),
  }));
}

// A file of one of the client's batches, with that batch's state at this instant.
export interface BatchFile {
  file: WaitingFile;
  batch: WaitingBatch;
  state: CardState;
}

// The batches' files by path, each with its batch's state at `now`: among the rows they wear that batch's
// badge, and their exclude acts on it. A path in two batches belongs to the first, whose card it is drawn in.
export function batchFilesOf(
  cards: readonly { batch: WaitingBatch | null; sending: boolean }[],
  now: number,
): Map<string, BatchFile> {
  const files = new Map<string, BatchFile>();
  for (const { batch, sending } of cards) {
    if (batch === null) continue;
    const state = cardState(batch, [], sending, now);
    for (const file of batch.files)
      if (!files.has(file.path)) files.set(file.path, { file, batch, state });
  }
  return files;
}

// Where the batch's files not listed here lie: the folder below the client's (or the client's own).
function elsewhere(files: readonly WaitingFile[]): Elsewhere {
  const folders = new Set(files.map((f) => folderOf(f.path)));
  const only = folders.size === 1 ? files[0].path : null;
  return {
    count: files.length,
    folder: only === null ? null : trailOf(only) || clientOfPath(only),
    path: only === null ? null : folderOf(only),
  };
}

function folderOf(path: string): string {
  return "/" + parentFolders(path).join("/");
}

// The listed entries that the card does not draw: a file of the batch or arriving beyond the card's first
// few stays here, so every file of the folder can be seen and selected.
export function shownRows(
  entries: readonly FolderEntry[] | null,
  cards: readonly CardRows[],
): readonly FolderEntry[] {
  const listed = entries ?? [];
  const drawn = new Set(cards.flatMap((c) => c.rows.map((r) => r.path)));
  if (drawn.size === 0) return listed;
  return listed.filter((e) => !drawn.has(e.path));
}

export function rowStatus(
  entry: FolderEntry,
  info: PathSyncInfo | undefined,
  syncPaused: boolean,
  clientMailEnabled: boolean | null,
  marked: boolean,
  now: number,
): FileStatus | null {
  if (entry.isDir) return directoryStatus(entry.local);
  if (!info && syncPaused && !entry.incoming)
    return { key: "syncPaused", tone: "warning", canNotify: false };
  return applyMark(
    deriveFileStatus(
      entry.local,
      {
        action: "added",
        workspaceId: info ? info.workspaceId : "pending",
        notification: info?.notification ?? null,
        recipients: info?.emails,
        addedAt: info?.addedAt,
      },
      { clientMailEnabled: info ? clientMailEnabled : null },
      now,
    ),
    marked,
  );
}

export interface StatusInputs {
  statuses: ReadonlyMap<string, PathSyncInfo>;
  // The status of a row that stands for a file of the card: the batch's row status, or the arrival's own.
  cardStatus?: (path: string) => FileStatus | undefined;
  syncPaused: boolean;
  clientMailEnabled: boolean | null;
  marked: (fileId: string | undefined) => boolean;
  now: number;
}

// The status of each row, worked out the first time it is asked for: most rows of a long folder are never
// drawn, and the period needs only the rows with a service record.
export function rowStatuses(
  i: StatusInputs,
): (entry: FolderEntry) => FileStatus | null {
  const known = new Map<string, FileStatus | null>();
  return (entry) => {
    let status = known.get(entry.path);
    // A sync error or a conflict copy wears its own badge, not the card's.
    if (status === undefined && !localProblem(entry.local))
      status = i.cardStatus?.(entry.path);
    if (status === undefined) {
      const info = i.statuses.get(entry.path);
      status = rowStatus(
        entry,
        info,
        i.syncPaused,
        i.clientMailEnabled,
        i.marked(info?.fileId),
        i.now,
      );
      known.set(entry.path, status);
    }
    return status;
  };
}

// 1.5 s while files arrive; 3 s while a row is being sent, or was sent with an e-mail status under three
// minutes old; else 30 s.
export function pollPeriod(
  arrivalCount: number,
  rows: readonly FolderEntry[],
  statuses: ReadonlyMap<string, PathSyncInfo>,
  statusOf: (entry: FolderEntry) => FileStatus | null,
  now: number,
): number {
  if (arrivalCount > 0) return ARRIVING_PERIOD_MS;
  if (statuses.size === 0) return RESTING_PERIOD_MS;
  // Only a row with a service record can be sending or sent.
  const moving = rows.some((e) => {
    const info = statuses.get(e.path);
    if (!info) return false;
    const key = statusOf(e)?.key;
    return key === "sending" || (key === "sent" && notifiedRecently(info, now));
  });
  return moving ? MOVING_PERIOD_MS : RESTING_PERIOD_MS;
}

// The first instant after `now` at which a rule of the view may give another answer with the same data: an
// arrival's 90 s running out, a new file's grace before "not notified", an e-mail status turning three
// minutes old, or a new day for the rows' times. The view works its rules out again then, whether or not
// a poll brought anything new.
export function nextRuleChange(i: ArrivalInputs): number {
  let next = nextMidnight(i.now);
  const consider = (at: number) => {
    if (at > i.now && at < next) next = at;
  };
  for (const batch of i.batches ?? []) consider(nextBatchTurn(batch, i.now));
  for (const { since } of arrivalCandidates(i))
    consider(since + ARRIVAL_WINDOW_MS);
  for (const info of i.statuses.values()) {
    consider(parsed(info.addedAt) + SCHEDULE_GRACE_MS);
    const notice = newestNoticeAt(info);
    if (notice !== null) consider(notice + RECENT_NOTICE_MS);
  }
  return next;
}

// Element ids from any name: a lone surrogate becomes U+FFFD first, so encoding never throws.
export function wellFormed(text: string): string {
  return text.replace(
    /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g,
    "\uFFFD",
  );
}

export function entryId(path: string): string {
  return "entry-" + encodeURIComponent(wellFormed(path));
}

// The paths whose service record is asked for: files that are here already, in listing order, at most 500.
export function statusRequestPaths(entries: readonly FolderEntry[]): string[] {
  return entries
    .filter((e) => !e.isDir && !e.incoming)
    .map((e) => e.path)
    .slice(0, STATUS_BATCH);
}

export function parentPath(segments: readonly string[]): string {
  return "/" + segments.slice(0, -1).join("/");
}
