// The activity view's pure rules: which events are rows, their day groups, and each row's status.
import type { FileEvent, PathSyncInfo, WaitingBatch } from "../../../service/records";
import { applyMark, deriveFileStatus, type FileStatus } from "../../../status/fileStatus";
import { dayHeading, parseInstant } from "../../../text/format";

export const PAGE_SIZE = 100;

export interface DayGroup {
  heading: string;
  events: FileEvent[];
}

export function shownBatches(waiting: WaitingBatch[], clientMailEnabled: boolean | null): WaitingBatch[] {
  return clientMailEnabled === true ? waiting : [];
}

// Files standing in a shown card are left out of the list; consecutive rows of one day share a group.
export function groupRows(events: FileEvent[], batches: WaitingBatch[], now = Date.now()): DayGroup[] {
  const inCards = new Set(batches.flatMap((b) => b.files.map((f) => f.fileId)));
  const groups: DayGroup[] = [];
  for (const event of events) {
    if (event.action === "added" && event.fileId && inCards.has(event.fileId)) continue;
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

export function eventInfo(event: FileEvent, statuses: ReadonlyMap<string, PathSyncInfo>): PathSyncInfo | undefined {
  return event.action === "added" ? statuses.get(event.filePath) : undefined;
}

export function eventStatus(
  event: FileEvent,
  info: PathSyncInfo | undefined,
  clientMailEnabled: boolean | null,
  marked: boolean,
): FileStatus {
  return applyMark(
    deriveFileStatus(
      { kind: "unknown" },
      {
        action: event.action,
        workspaceId: info ? info.workspaceId : (event.workspaceId ?? null),
        notification: info?.notification ?? null,
        addedAt: info?.addedAt ?? (event.action === "added" ? event.createdAt : null),
        recipients: info ? info.emails : event.notifications,
      },
      { clientMailEnabled },
    ),
    marked,
  );
}
