// The service's answer records, as far as the page reads them. Date-times are ISO-8601 texts.

export interface ServerIdentity {
  deviceId: string;
  addresses?: string[] | null;
  folderId: string;
  folderLabel: string;
}

export interface DeviceRecord {
  _id: string;
  syncthingId: string;
}

export interface EmailStatus {
  key: string;
  timestamp: string;
}

export interface EmailRecord {
  statuses: EmailStatus[];
}

export type FileAction = "added" | "modified" | "deleted";

export interface FileEvent {
  identifier: string;
  action: FileAction;
  fileId?: string | null;
  filePath: string;
  fileName: string;
  createdAt: string;
  workspaceId?: string | null;
  actorName?: string | null;
  notifications?: EmailRecord[] | null;
}

export interface FileEventPage {
  items: FileEvent[];
  pagination: { nextPage?: unknown };
}

export interface NotificationState {
  state: "pending" | "notified" | "not_notified";
  reason?: string;
  backlog?: boolean;
}

export interface PathSyncInfo {
  workspaceId?: string | null;
  fileId: string;
  addedAt?: string | null;
  addedBy?: string | null;
  notification?: NotificationState | null;
  emails?: EmailRecord[] | null;
}

export interface WaitingFile {
  fileId: string;
  path: string;
  addedBy?: string | null;
  addedAt?: string | null;
}

export interface WaitingBatch {
  workspaceId: string;
  dueAt: string;
  startedAt: string;
  pausedUntil?: string | null;
  files: WaitingFile[];
}

export interface NotifyPreview {
  recipients: { name: string; email: string }[];
}

export interface NotifyResult {
  recipients: unknown[];
}

export type SendNowOutcome = "sent" | "failed" | "nothing" | "notSent";

export interface SendNowResult {
  result: SendNowOutcome;
  reason?: string;
}

export interface FileEventQuery {
  page: number;
  limit: number;
  action?: string;
  workspaceId?: string;
  from?: string;
  to?: string;
}

export interface PlannedMove {
  from: string;
  to: string;
}

// Error codes of the service that the page tells apart.
export const NO_RECIPIENTS = "NO_RECIPIENTS";
export const NOTIFY_IN_PROGRESS = "NOTIFY_IN_PROGRESS";
export const FILE_NOT_ELIGIBLE = "FILE_NOT_ELIGIBLE";
