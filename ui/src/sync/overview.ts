// The native side's synchronisation summary, pushed with "sync:overview" and read with "sync_overview".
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
