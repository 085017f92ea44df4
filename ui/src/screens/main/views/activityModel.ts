// The activity view's pure rules: which events are rows, their day groups, each row's status, how often the
// list is loaded, and the next instant at which one of these changes with time alone.
import type {
  FileEvent,
  PathSyncInfo,
  WaitingBatch,
} from "../../../service/records";
import {
  applyMark,
  deriveFileStatus,
  newestNoticeAt,
  notifiedRecently,
  RECENT_NOTICE_MS,
  SCHEDULE_GRACE_MS,
  type FileStatus,
} from "../../../status/fileStatus";
import { nextMidnight } from "../../../text/days";
import { dayHeading, parseInstant } from "../../../text/format";

export const PAGE_SIZE = 100;

export interface DayGroup {
  heading: string;
  events: FileEvent[];
}

export function shownBatches(
  waiting: WaitingBatch[],
  clientMailEnabled: boolean | null,
): WaitingBatch[] {
  return clientMailEnabled === true ? waiting : [];
}

// The file ids of every waiting batch, as one text: its change reloads the list at once.
export function waitingIds(waiting: readonly WaitingBatch[]): string {
  return waiting.map((b) => b.files.map((f) => f.fileId).join(",")).join(",");
}

// Files standing in a shown card are left out of the list; consecutive rows of one day share a group.
export function groupRows(
  events: FileEvent[],
  batches: WaitingBatch[],
  now = Date.now(),
): DayGroup[] {
  const inCards = new Set(batches.flatMap((b) => b.files.map((f) => f.fileId)));
  const groups: DayGroup[] = [];
  for (const event of events) {
    if (event.action === "added" && event.fileId && inCards.has(event.fileId))
      continue;
    const heading = dayHeading(parseInstant(event.createdAt), now);
    const last = groups[groups.length - 1];
    if (last && last.heading === heading) last.events.push(event);
    else groups.push({ heading, events: [event] });
  }
  return groups;
}

// Each added path once, in order, at most 500.
export function addedPaths(events: FileEvent[]): string[] {
  const seen = new Set<string>();
  for (const e of events) if (e.action === "added") seen.add(e.filePath);
  return [...seen].slice(0, 500);
}

export function eventInfo(
  event: FileEvent,
  statuses: ReadonlyMap<string, PathSyncInfo>,
): PathSyncInfo | undefined {
  return event.action === "added" ? statuses.get(event.filePath) : undefined;
}

export function eventStatus(
  event: FileEvent,
  info: PathSyncInfo | undefined,
  clientMailEnabled: boolean | null,
  marked: boolean,
  now: number = Date.now(),
): FileStatus {
  return applyMark(
    deriveFileStatus(
      { kind: "unknown" },
      {
        action: event.action,
        workspaceId: info ? info.workspaceId : (event.workspaceId ?? null),
        notification: info?.notification ?? null,
        addedAt:
          info?.addedAt ?? (event.action === "added" ? event.createdAt : null),
        recipients: info ? info.emails : event.notifications,
      },
      { clientMailEnabled },
      now,
    ),
    marked,
  );
}

export const FAST_PERIOD_MS = 3_000;
export const SLOW_PERIOD_MS = 30_000;

// The list is loaded often while the user just acted on an added file (a mark) or a client e-mail about one
// changed within the last three minutes.
export function loadPeriod(
  events: readonly FileEvent[],
  statuses: ReadonlyMap<string, PathSyncInfo>,
  marked: (fileId: string | null | undefined) => boolean,
  now: number,
): number {
  const fast = events.some(
    (e) =>
      e.action === "added" &&
      (marked(e.fileId) || notifiedRecently(statuses.get(e.filePath), now)),
  );
  return fast ? FAST_PERIOD_MS : SLOW_PERIOD_MS;
}

// The first instant after `now` at which a rule of the view may give another answer with the same data: a
// new day for the headings, an added file's grace before "not notified" running out, or an e-mail status
// turning three minutes old (the list slows down). Marks announce their own end. The view works its rules
// out again then, whether or not a load brought anything new.
export function nextRuleChange(
  events: readonly FileEvent[],
  statuses: ReadonlyMap<string, PathSyncInfo>,
  now: number,
): number {
  let next = nextMidnight(now);
  const consider = (at: number) => {
    if (at > now && at < next) next = at;
  };
  for (const event of events) {
    if (event.action !== "added") continue;
    const info = statuses.get(event.filePath);
    consider(
      parseInstant(info?.addedAt ?? event.createdAt) + SCHEDULE_GRACE_MS,
    );
    const notice = newestNoticeAt(info);
    if (notice !== null) consider(notice + RECENT_NOTICE_MS);
  }
  return next;
}
