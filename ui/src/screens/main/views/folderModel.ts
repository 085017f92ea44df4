// The folder view's pure rules: which files are arriving, and the status of each listed row.
import type { PathSyncInfo } from "../../../service/records";
import {
  applyMark,
  deriveFileStatus,
  directoryStatus,
  type FileStatus,
} from "../../../status/fileStatus";
import type { FolderEntry } from "../../../status/folderEntry";
import type { Arrival } from "./batchState";

export const ARRIVAL_WINDOW_MS = 90_000;
export const STATUS_BATCH = 500;

export interface ArrivalInputs {
  atRoot: boolean;
  syncPaused: boolean;
  clientMailEnabled: boolean | null;
  entries: FolderEntry[] | null;
  statuses: ReadonlyMap<string, PathSyncInfo>;
  batchPaths: ReadonlySet<string>;
  firstSeen: ReadonlyMap<string, number>;
  now: number;
}

const UPLOADING = new Set(["uploading", "waitingUpload"]);

export function findArrivals(i: ArrivalInputs): Arrival[] {
  if (i.atRoot || i.syncPaused || i.clientMailEnabled !== true || !i.entries) return [];
  const out: Arrival[] = [];
  for (const e of i.entries) {
    if (e.isDir || e.incoming || i.batchPaths.has(e.path)) continue;
    const info = i.statuses.get(e.path);
    const uploading = UPLOADING.has(e.local?.kind);
    let arriving: boolean;
    if (info) {
      const added = info.addedAt ? Date.parse(info.addedAt) : Number.NaN;
      arriving =
        info.notification?.state === "pending" ||
        (!info.notification && !Number.isNaN(added) && i.now - added < ARRIVAL_WINDOW_MS);
    } else {
      const seen = i.firstSeen.get(e.path);
      arriving = uploading || (seen !== undefined && i.now - seen < ARRIVAL_WINDOW_MS);
    }
    if (arriving)
      out.push({
        path: e.path,
        status: uploading
          ? { key: "uploading", tone: "progress", canNotify: false }
          : { key: "scheduled", tone: "info", canNotify: false },
      });
  }
  return out;
}

export function rowStatus(
  entry: FolderEntry,
  info: PathSyncInfo | undefined,
  syncPaused: boolean,
  clientMailEnabled: boolean | null,
  marked: boolean,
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
    ),
    marked,
  );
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
export function statusRequestPaths(entries: FolderEntry[]): string[] {
  return entries
    .filter((e) => !e.isDir && !e.incoming)
    .map((e) => e.path)
    .slice(0, STATUS_BATCH);
}

export function parentPath(segments: string[]): string {
  return "/" + segments.slice(0, -1).join("/");
}
