// What the page shows for a file: its local sync state joined with what the service knows of its client notice.
import type {
  EmailRecord,
  NotificationState,
  PathSyncInfo,
} from "../service/records";
import type { FileSyncState } from "./folderEntry";

export type Tone =
  "brand" | "progress" | "info" | "warning" | "danger" | "neutral";

export type FileStatusKey =
  | "syncError"
  | "conflict"
  | "deleted"
  | "noticeError"
  | "downloading"
  | "uploading"
  | "queued"
  | "waitingUpload"
  | "synced"
  | "modified"
  | "noClient"
  | "delivered"
  | "sent"
  | "sending"
  | "scheduled"
  | "backlog"
  | "mailOff"
  | "notNotified"
  | "held"
  | "syncPaused";

export interface FileStatus {
  key: FileStatusKey;
  tone: Tone;
  canNotify: boolean;
}

export interface ServiceFileInfo {
  action: string;
  workspaceId?: string | null;
  notification?: Partial<NotificationState> | null;
  recipients?: EmailRecord[] | null;
  addedAt?: string | null;
}

export interface StatusOptions {
  clientMailEnabled: boolean | null;
}

export type EmailState = "none" | "error" | "delivered" | "sent" | "sending";

// A just-added file stays "scheduled" for this long before it counts as not notified.
export const SCHEDULE_GRACE_MS = 120_000;
export const RECENT_NOTICE_MS = 180_000;

function status(key: FileStatusKey, tone: Tone, canNotify = false): FileStatus {
  return { key, tone, canNotify };
}

// Each recipient's latest status key, the latest by timestamp compared as text; ties keep the given order.
function latestKey(recipient: EmailRecord): string | null {
  const statuses = Array.isArray(recipient?.statuses) ? recipient.statuses : [];
  let latest: { key: string; timestamp: string } | null = null;
  for (const s of statuses) {
    if (latest === null || String(s.timestamp) >= String(latest.timestamp))
      latest = s;
  }
  return latest ? latest.key : null;
}

const DELIVERED = new Set(["delivered", "opened"]);
const SENT = new Set(["enqueued", "sent", "delivered", "opened"]);

export function aggregateEmailState(
  recipients: EmailRecord[] | null | undefined,
): EmailState {
  if (!Array.isArray(recipients) || recipients.length === 0) return "none";
  const keys = recipients.map(latestKey);
  if (keys.includes("error")) return "error";
  if (keys.every((k) => k !== null && DELIVERED.has(k))) return "delivered";
  if (keys.every((k) => k !== null && SENT.has(k))) return "sent";
  return "sending";
}

export function deriveFileStatus(
  local: Pick<FileSyncState, "kind">,
  info: ServiceFileInfo,
  options: StatusOptions,
  now: number = Date.now(),
): FileStatus {
  const added = info.action === "added";
  const mail = aggregateEmailState(info.recipients);
  const mailOff = options.clientMailEnabled === false;
  const n = info.notification ?? null;
  const kind = local.kind;

  const problem = localProblem(local);
  if (problem) return problem;
  if (info.action === "deleted") return status("deleted", "neutral");
  if (
    added &&
    (mail === "error" ||
      (n?.state === "not_notified" && n.reason === "send_failed"))
  )
    return status(
      "noticeError",
      "danger",
      !mailOff && n?.state === "not_notified",
    );
  if (kind === "downloading") return status("downloading", "progress");
  if (kind === "uploading") return status("uploading", "progress");
  if (kind === "queued") return status("queued", "neutral");
  if (kind === "waitingUpload") return status("waitingUpload", "neutral");
  if (!added)
    return info.action === "modified"
      ? status("modified", "neutral")
      : status("synced", "neutral");
  if (!info.workspaceId) return status("noClient", "warning");
  if (mail === "delivered") return status("delivered", "brand");
  if (mail === "sent") return status("sent", "info");
  if (mail === "sending") return status("sending", "info");
  if (n?.state === "pending") return status("scheduled", "info");
  if (n?.state === "notified") return status("sent", "info");
  if (n?.state === "not_notified") {
    if (n.backlog === true) return status("backlog", "neutral");
    if (mailOff) return status("mailOff", "neutral");
    return status("notNotified", "warning", true);
  }
  if (mailOff) return status("mailOff", "neutral");
  if (n === null) return status("synced", "neutral");
  const addedAt =
    typeof info.addedAt === "string" ? Date.parse(info.addedAt) : Number.NaN;
  if (!Number.isNaN(addedAt) && now - addedAt < SCHEDULE_GRACE_MS)
    return status("scheduled", "info");
  return status("notNotified", "warning", true);
}

// A sync error or the engine's conflict copy: it outranks whatever the service says of the file, a waiting
// batch's badge included.
export function localProblem(
  local: Pick<FileSyncState, "kind">,
): FileStatus | null {
  if (local.kind === "error") return status("syncError", "danger");
  if (local.kind === "conflict") return status("conflict", "warning");
  return null;
}

const MARKED_AS_SENDING = new Set<FileStatusKey>([
  "sent",
  "delivered",
  "scheduled",
  "sending",
]);

export function applyMark(given: FileStatus, marked: boolean): FileStatus {
  return marked && MARKED_AS_SENDING.has(given.key)
    ? status("sending", "info")
    : given;
}

// A folder row shows its local state only, and nothing when all is well.
export function directoryStatus(
  local: Pick<FileSyncState, "kind">,
): FileStatus | null {
  const problem = localProblem(local);
  if (problem) return problem;
  switch (local.kind) {
    case "downloading":
      return status("downloading", "progress");
    case "uploading":
      return status("uploading", "progress");
    case "queued":
      return status("queued", "neutral");
    case "waitingUpload":
      return status("waitingUpload", "neutral");
    default:
      return null;
  }
}

// The instant of the file's newest e-mail status; null without one, or when a timestamp is unreadable.
export function newestNoticeAt(
  info: Pick<PathSyncInfo, "emails"> | null | undefined,
): number | null {
  let newest = Number.NEGATIVE_INFINITY;
  for (const record of info?.emails ?? []) {
    for (const s of record?.statuses ?? []) {
      const at = Date.parse(s.timestamp);
      if (Number.isNaN(at)) return null;
      if (at > newest) newest = at;
    }
  }
  return newest === Number.NEGATIVE_INFINITY ? null : newest;
}

// Whether the newest e-mail status of the file is under three minutes old; a bad timestamp answers false.
export function notifiedRecently(
  info: Pick<PathSyncInfo, "emails"> | null | undefined,
  now: number = Date.now(),
): boolean {
  const newest = newestNoticeAt(info);
  return newest !== null && now - newest < RECENT_NOTICE_MS;
}
