// One operation per endpoint of the service; each goes through the authorised request of the session.
import { ApiError } from "./errors";
import type {
  DeviceRecord,
  FileEventPage,
  FileEventQuery,
  NotifyPreview,
  NotifyResult,
  PathSyncInfo,
  PlannedMove,
  SendNowResult,
  ServerIdentity,
  WaitingBatch,
} from "./records";
import { authedFetch } from "./session";
import type { AnswerMemo } from "./apiFetch";

export const DEVICE_NOT_REGISTERED =
  "Aquest ordinador no està registrat a Durnavel.";

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function lacking(what: string): Error {
  return new Error(`the service's answer lacks ${what}`);
}

export async function getServerIdentity(): Promise<ServerIdentity> {
  const answer = await authedFetch("/devices/server-identity");
  if (
    !isObject(answer) ||
    typeof answer.deviceId !== "string" ||
    typeof answer.folderId !== "string" ||
    typeof answer.folderLabel !== "string"
  ) {
    throw lacking("the server identity");
  }
  const addresses = Array.isArray(answer.addresses)
    ? answer.addresses.filter((a) => typeof a === "string")
    : null;
  return {
    deviceId: answer.deviceId,
    addresses,
    folderId: answer.folderId,
    folderLabel: answer.folderLabel,
  };
}

export async function claimDevice(
  syncthingId: string,
  name: string,
): Promise<void> {
  await authedFetch("/devices/claim", {
    method: "POST",
    body: { syncthingId, name },
  });
}

export async function renameDevice(
  syncthingId: string,
  name: string,
): Promise<void> {
  const devices = await authedFetch("/devices");
  if (!Array.isArray(devices)) throw lacking("the device list");
  const mine = devices.find(
    (d): d is DeviceRecord => isObject(d) && d.syncthingId === syncthingId,
  );
  if (!mine) throw new ApiError(404, DEVICE_NOT_REGISTERED);
  await authedFetch(`/devices/${mine._id}`, {
    method: "PATCH",
    body: { name },
  });
}

export async function listFileEvents(
  query: FileEventQuery,
): Promise<FileEventPage> {
  const params = new URLSearchParams();
  params.append("page", String(query.page));
  params.append("limit", String(query.limit));
  for (const key of ["action", "workspaceId", "from", "to"] as const) {
    const value = query[key];
    if (value !== undefined && value !== "") params.append(key, value);
  }
  const answer = await authedFetch(`/file-events?${params.toString()}`);
  if (!isObject(answer) || !Array.isArray(answer.items))
    throw lacking("its items");
  return answer as unknown as FileEventPage;
}

export async function getClientMail(): Promise<{ enabled: boolean }> {
  const answer = await authedFetch("/settings");
  if (!isObject(answer)) throw lacking("the settings");
  const clientMail = answer.clientMail;
  return { enabled: isObject(clientMail) && clientMail.enabled === true };
}

// The answer keyed by folder-relative path, as a Map: a path is the service's text, never an object key.
// The files' records are asked for at every reload, and mostly answered alike: an answer of the same text
// gives the same map, neither parsed nor compared again by those who hold it.
const statusMemo: AnswerMemo = {};
let lastStatus: { answer: unknown; items: Map<string, PathSyncInfo> } | null =
  null;

export async function getSyncStatus(
  paths: string[],
): Promise<Map<string, PathSyncInfo>> {
  if (paths.length === 0) return new Map();
  const answer = await authedFetch("/sync/status", {
    method: "POST",
    body: { paths },
    memo: statusMemo,
  });
  const last = lastStatus;
  if (last && last.answer === answer) return last.items;
  if (!isObject(answer) || !isObject(answer.items)) throw lacking("its items");
  const items = new Map(
    Object.entries(answer.items as Record<string, PathSyncInfo>),
  );
  lastStatus = { answer, items };
  return items;
}

export async function getWaiting(): Promise<WaitingBatch[]> {
  const answer = await authedFetch("/sync/waiting", { method: "GET" });
  if (!isObject(answer) || !Array.isArray(answer.items))
    throw lacking("its items");
  return answer.items as WaitingBatch[];
}

export async function reportMoves(moves: PlannedMove[]): Promise<void> {
  if (moves.length === 0) return;
  await authedFetch("/sync/moves", { method: "POST", body: { moves } });
}

export async function previewNotify(
  workspaceId: string,
  fileIds: string[],
): Promise<NotifyPreview> {
  return (await authedFetch("/files/notify/preview", {
    method: "POST",
    body: { workspaceId, fileIds },
  })) as NotifyPreview;
}

export async function notifyClient(
  workspaceId: string,
  fileIds: string[],
): Promise<NotifyResult> {
  return (await authedFetch("/files/notify", {
    method: "POST",
    body: { workspaceId, fileIds },
  })) as NotifyResult;
}

export async function sendPendingNow(
  workspaceId: string,
): Promise<SendNowResult> {
  return (await authedFetch("/files/notify/pending", {
    method: "POST",
    body: { workspaceId },
  })) as SendNowResult;
}

export async function pausePending(workspaceId: string): Promise<void> {
  await authedFetch("/files/notify/pending/pause", {
    method: "POST",
    body: { workspaceId },
  });
}

export async function excludePending(
  workspaceId: string,
  fileIds: string[],
): Promise<void> {
  await authedFetch("/files/notify/pending/exclude", {
    method: "POST",
    body: { workspaceId, fileIds },
  });
}
