// How the office notifies its clients, kept consistent across its three kinds of record: a file record's
// notification is "pending" exactly while the file is in its workspace's waiting batch, a batch is never
// empty, and a batch goes out by itself once it is due. Sending ends in one of the service's results, chosen
// by the client's contacts, the office's settings, what is left of the files and the mail outcome the
// control API sets. Pure functions of the records and the time given.
import { WORKSPACES } from "./demo.mjs";

export const BATCH_DELAY_MS = 2 * 3600_000;
export const PAUSE_MS = 24 * 3600_000;
// A send that failed is tried again after this long.
export const RETRY_MS = 5 * 60_000;
// A sent mail is reported delivered (or bounced) after this long.
export const DELIVERY_MS = 5_000;

// The mail outcomes the control API can set: delivered, bounced after sending, refused by the mail
// provider (nothing goes out), or the service failing before it sends.
export const MAIL_OUTCOMES = ["deliver", "bounce", "reject", "fail"];

const EMAIL = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;
const iso = (ms) => new Date(ms).toISOString();

export const workspaceById = (id) => WORKSPACES.find((w) => w._id === id);

// The contacts of a workspace: those the control API set, else the demo's.
export const contactsOf = (data, workspaceId) =>
  data.contacts?.[workspaceId] ?? workspaceById(workspaceId)?.contacts ?? [];

export const mailOutcome = (data) => data.mail?.outcome ?? "deliver";

export const batchOf = (data, workspaceId) => data.waiting.find((b) => b.workspaceId === workspaceId);

// What a new file of a workspace gets: pending in its batch while client mail is on, else not notified.
export function scheduleFile(data, path, now) {
  const record = data.files[path];
  if (!record.workspaceId) {
    delete record.notification;
    return;
  }
  if (data.settings.clientMail?.enabled !== true) {
    record.notification = { state: "not_notified", reason: "notifications_disabled", backlog: false };
    return;
  }
  record.notification = { state: "pending", backlog: false };
  let batch = batchOf(data, record.workspaceId);
  if (!batch) {
    batch = { workspaceId: record.workspaceId, startedAt: iso(now), dueAt: iso(now + BATCH_DELAY_MS), files: [] };
    data.waiting.push(batch);
  }
  batch.files.push({ fileId: record.fileId, path, addedBy: record.addedBy, addedAt: record.addedAt });
}

// Brings a record set by hand (the control API) in line: pending joins its client's batch, anything else
// leaves the batches.
export function settleRecord(data, path, now) {
  const record = data.files[path];
  const waiting = data.waiting.some((b) => b.files.some((f) => f.path === path));
  const pending = record.notification?.state === "pending" && record.workspaceId;
  if (pending && !waiting) {
    const notification = record.notification;
    scheduleFile(data, path, now);
    record.notification = notification;
  } else if (!pending && waiting) leaveBatches(data, [path]);
}

// Takes the files at `paths` out of every batch; batches left empty are gone.
export function leaveBatches(data, paths) {
  const gone = new Set(paths);
  for (const batch of data.waiting) batch.files = batch.files.filter((f) => !gone.has(f.path));
  data.waiting = data.waiting.filter((b) => b.files.length > 0);
}

// A record moved to `to` whose workspace changed: it leaves the old client's batch and, while it was
// waiting, waits for the new client's instead (or for nobody, outside the clients' folders).
export function rescheduleMoved(data, to, previousWorkspaceId) {
  const record = data.files[to];
  if (record.workspaceId === previousWorkspaceId) return;
  const wasWaiting = record.notification?.state === "pending";
  leaveBatches(data, [to]);
  if (!record.workspaceId) delete record.notification;
  else if (wasWaiting) scheduleFile(data, to, Date.parse(record.addedAt ?? "") || Date.now());
}

// Records the mails of one notification: one e-mail record per recipient on each file.
function recordMails(record, recipients, at, outcome) {
  const statuses =
    outcome === "reject"
      ? [
          { key: "enqueued", timestamp: iso(at) },
          { key: "error", timestamp: iso(at) },
        ]
      : [
          { key: "enqueued", timestamp: iso(at) },
          { key: "sent", timestamp: iso(at) },
        ];
  record.emails = [...(record.emails ?? []), ...recipients.map(() => ({ statuses: statuses.map((s) => ({ ...s })) }))];
}

// Notifies the given files now (a hand-sent notification or a batch): each leaves its batch. Answers the
// outcome that applied: "sent", "rejected" or "failed" (nothing changed).
export function notifyFiles(data, paths, recipients, now) {
  const outcome = mailOutcome(data);
  if (outcome === "fail") return "failed";
  for (const path of paths) {
    const record = data.files[path];
    if (!record) continue;
    recordMails(record, recipients, now, outcome);
    record.notification =
      outcome === "reject"
        ? { state: "not_notified", reason: "send_failed", backlog: false }
        : { state: "notified", backlog: false };
  }
  leaveBatches(data, paths);
  return outcome === "reject" ? "rejected" : "sent";
}

// Ends a batch without sending: its files are not notified, for `reason`.
function dropBatch(data, batch, reason) {
  for (const file of batch.files) {
    const record = data.files[file.path];
    if (record) record.notification = { state: "not_notified", reason, backlog: false };
  }
  data.waiting = data.waiting.filter((b) => b !== batch);
}

// Sends the workspace's batch, as send-now or the batch's due time does. `onDisk` (path) tells whether the
// file is still in the office's folder. Answers the send-now result.
export function sendBatch(data, workspaceId, { now, onDisk }) {
  const batch = batchOf(data, workspaceId);
  if (!batch) return { result: "nothing" };
  const notSent = (reason) => (dropBatch(data, batch, reason), { result: "notSent", reason });
  if (data.settings.clientMail?.enabled !== true) return notSent("notifications_disabled");
  const contacts = contactsOf(data, workspaceId);
  if (contacts.length === 0) return notSent("no_members");
  const valid = contacts.filter((c) => EMAIL.test(c.email ?? ""));
  if (valid.length === 0) return notSent("all_invalid_emails");
  const present = batch.files.filter((f) => onDisk(f.path));
  if (present.length === 0) return notSent("all_deleted");
  const outcome = notifyFiles(
    data,
    present.map((f) => f.path),
    valid,
    now,
  );
  if (outcome === "failed") {
    batch.dueAt = iso(now + RETRY_MS);
    return { result: "failed" };
  }
  if (outcome === "rejected") {
    data.waiting = data.waiting.filter((b) => b !== batch);
    return { result: "notSent", reason: "send_failed" };
  }
  // Files gone from the folder meanwhile are not announced.
  if (batchOf(data, workspaceId) === batch) dropBatch(data, batch, "all_deleted");
  return { result: "sent" };
}

// The batches whose time has come: due, and not held by a pause that still runs.
export function dueBatches(data, now) {
  return data.waiting.filter((b) => {
    const held = b.pausedUntil && Date.parse(b.pausedUntil) > now;
    return !held && Date.parse(b.dueAt) <= now;
  });
}

// Mails sent at least DELIVERY_MS ago are delivered, or bounce when the mail outcome says so.
export function advanceDeliveries(data, now) {
  const bounce = mailOutcome(data) === "bounce";
  let changed = false;
  for (const record of Object.values(data.files)) {
    for (const email of record.emails ?? []) {
      const last = email.statuses.at(-1);
      if (last?.key !== "sent" || now - Date.parse(last.timestamp) < DELIVERY_MS) continue;
      email.statuses.push({ key: bounce ? "error" : "delivered", timestamp: iso(now) });
      changed = true;
    }
  }
  return changed;
}

// What breaks the rules above, as texts (none when the records agree).
export function inconsistencies(data) {
  const problems = [];
  const inBatch = new Map();
  for (const batch of data.waiting) {
    if (batch.files.length === 0) problems.push(`the batch of ${batch.workspaceId} is empty`);
    for (const file of batch.files) {
      const record = data.files[file.path];
      if (inBatch.has(file.path)) problems.push(`${file.path} is in two batches`);
      inBatch.set(file.path, batch.workspaceId);
      if (!record) problems.push(`${file.path} is waiting but has no record`);
      else if (record.fileId !== file.fileId) problems.push(`${file.path} waits under another file id`);
      else if (record.workspaceId !== batch.workspaceId) problems.push(`${file.path} waits for another client`);
    }
  }
  for (const [path, record] of Object.entries(data.files)) {
    const pending = record.notification?.state === "pending";
    if (pending && !inBatch.has(path)) problems.push(`${path} is pending but in no batch`);
    if (!pending && inBatch.has(path)) problems.push(`${path} is in a batch but not pending`);
    if (!record.workspaceId && record.notification) problems.push(`${path} belongs to no client but has a notification`);
  }
  // The events of a file that is still there name it where it is now.
  const pathOfFile = new Map(Object.entries(data.files).map(([path, record]) => [record.fileId, path]));
  for (const event of data.fileEvents) {
    const now = pathOfFile.get(event.fileId);
    if (event.action !== "deleted" && now !== undefined && now !== event.filePath)
      problems.push(`an event names ${event.filePath} for the file at ${now}`);
  }
  return problems;
}
