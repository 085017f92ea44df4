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

// Why the engine has stopped the folder: its ignore list cannot be read, the
// folder is missing, its hidden marker is missing, another folder stands at
// its place without its files (the native side paused it), the disk is full,
// or anything else.
export type StopReason =
  | "ignores"
  | "folderMissing"
  | "markerMissing"
  | "folderReplaced"
  | "diskFull"
  | "other";

export interface SyncOverview {
  state: SyncState;
  toDownload: number;
  toUpload: number;
  problems: number;
  currentFile: string | null;
  folderPath: string | null;
  folderId: string | null;
  checkedAt: number;
  // Set while the state is "problems" because the engine stopped the folder.
  stopped: StopReason | null;
  // With a missing marker or folder: how many files the engine expects that
  // are not at the folder's place, and where a move left them when one did.
  // An older native side sends neither.
  missing?: number;
  movedTo?: string | null;
}
