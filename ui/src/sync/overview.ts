// The native side's synchronisation summary, pushed with "sync:overview" and read with "sync_overview".
import { plural } from "../text/format";
import { texts } from "../text/texts";

export type SyncState =
  | "notSetUp"
  | "starting"
  | "paused"
  | "connecting"
  | "offline"
  | "problems"
  | "syncing"
  | "upToDate";

export interface SyncOverview {
  state: SyncState;
  toDownload: number;
  toUpload: number;
  problems: number;
  currentFile: string | null;
  folderPath: string | null;
  folderId: string | null;
  checkedAt: number;
}

// The headline of a state; an unknown state from a newer native side reads as starting.
export function syncStateLabel(
  overview: Pick<SyncOverview, "state" | "problems">,
): string {
  switch (overview.state) {
    case "notSetUp":
      return texts.sync.notSetUp;
    case "paused":
      return texts.sync.paused;
    case "connecting":
      return texts.sync.connecting;
    case "offline":
      return texts.sync.offline;
    case "problems":
      return plural(
        overview.problems,
        texts.sync.problemsOne,
        texts.sync.problemsMany,
      );
    case "syncing":
      return texts.sync.syncing;
    case "upToDate":
      return texts.sync.upToDate;
    default:
      return texts.sync.starting;
  }
}
