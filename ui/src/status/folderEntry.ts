// The native folder listing's records, as the page reads them.

export type FileSyncKind =
  | "synced"
  | "downloading"
  | "queued"
  | "uploading"
  | "waitingUpload"
  | "conflict"
  | "unknown"
  | "error";

export interface FileSyncState {
  kind: FileSyncKind;
  reason?: string;
}

export interface FolderEntry {
  name: string;
  path: string;
  isDir: boolean;
  size: number;
  modifiedMs: number;
  incoming: boolean;
  local: FileSyncState;
}
