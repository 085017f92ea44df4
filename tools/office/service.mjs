// The office's HTTPS service API as the application speaks it, under "/api/v2": sign-in and token renewal,
// the office's devices and server identity, file events, file statuses, batches waiting to be sent, and
// client notifications. Every answer goes through the request log; scripted failures replace answers.
import { ACCOUNTS, WORKSPACES, workspaceOfPath } from "./demo.mjs";
import {
  PAUSE_MS,
  advanceDeliveries,
  batchOf,
  contactsOf,
  dueBatches,
  leaveBatches,
  notifyFiles,
  rescheduleMoved,
  sendBatch,
} from "./notifications.mjs";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { HttpError, fail, failWithBody, readJson, sendError, sendJson } from "./http.mjs";

const DEVICE_ID = /^[A-Z2-7]{7}(-[A-Z2-7]{7}){7}$/;
const MAX_STATUS_PATHS = 500;
const LOG_LIMIT = 2000;

const text = (value) => typeof value === "string";
const bearerOf = (req) => {
  const match = /^Bearer (.+)$/.exec(req.headers.authorization ?? "");
  return match ? match[1] : null;
};

export function createService({ store, tokens, engine, failures, now = Date.now }) {
  const data = store.data;
  const log = [];

  const persist = () => {
    data.tokens = tokens.toJSON();
    store.save();
  };
  const accountById = (id) => ACCOUNTS.find((a) => a._id === id);
  const workspace = (id) =>
    WORKSPACES.find((w) => w._id === id) ?? fail(404, "Aquest client no existeix.", "WORKSPACE_NOT_FOUND");
  const fileById = (fileId) => Object.entries(data.files).find(([, f]) => f.fileId === fileId);
  const issue = (accountId) => {
    const pair = tokens.issue(accountId);
    persist();
    return pair;
  };
  const onDisk = (path) => existsSync(join(engine.folder.path, ...path.split("/").filter(Boolean)));

  // Workspaces whose notification is being sent: another send for them waits its turn.
  const sending = new Set();
  const whileSending = async (workspaceId, send) => {
    if (sending.has(workspaceId))
      fail(409, "Ja s’està enviant un avís a aquest client.", "NOTIFY_IN_PROGRESS");
    sending.add(workspaceId);
    try {
      const sendMs = data.mail?.sendMs ?? 0;
      if (sendMs > 0) await new Promise((r) => setTimeout(r, sendMs));
      return send();
    } finally {
      sending.delete(workspaceId);
    }
  };

  // The files a notification may announce by hand: each known, of the workspace, and neither waiting in
  // its batch nor notified already.
  const eligibleFiles = (workspaceId, fileIds) => {
    if (!Array.isArray(fileIds) || fileIds.length === 0 || !fileIds.every(text))
      fail(400, "Cal indicar almenys un fitxer.", "VALIDATION");
    return fileIds.map((id) => {
      const found = fileById(id);
      const state = found?.[1].notification?.state;
      if (!found || found[1].workspaceId !== workspaceId || state === "pending" || state === "notified")
        fail(422, "Aquest fitxer no es pot notificar al client.", "FILE_NOT_ELIGIBLE");
      return found;
    });
  };
  const recipientsOf = (ws) => {
    const contacts = contactsOf(data, ws._id).filter((c) => /^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(c.email ?? ""));
    if (contacts.length === 0) fail(422, "Aquest client no té cap contacte amb correu.", "NO_RECIPIENTS");
    return contacts.map(({ name, email }) => ({ name, email }));
  };

  // The service's own clock: due batches go out, sent mails are delivered. Answers whether anything changed.
  const tick = () => {
    let changed = advanceDeliveries(data, now());
    for (const batch of dueBatches(data, now())) {
      if (sending.has(batch.workspaceId)) continue;
      sendBatch(data, batch.workspaceId, { now: now(), onDisk });
      changed = true;
    }
    if (changed) persist();
    return changed;
  };

  const handlers = {
    "POST /auth/login": async ({ body }) => {
      if (!text(body?.email) || !text(body?.password)) fail(400, "Cal el correu i la contrasenya.", "VALIDATION");
      // The address as sent: trimming what the user typed is the application's part.
      const account = ACCOUNTS.find((a) => a.email === body.email);
      if (!account || account.password !== body.password)
        fail(401, "Correu o contrasenya incorrectes.", "INVALID_CREDENTIALS");
      if (account.status !== "active") fail(403, "Aquest compte està suspès.", "ACCOUNT_SUSPENDED");
      return [200, issue(account._id)];
    },
    "GET /auth/refresh": async ({ bearer }) => {
      // The token endpoint answers its refusals in the OAuth form: error and error_description.
      const rotated = tokens.rotate(bearer);
      persist();
      if (!rotated) failWithBody(401, { error: "invalid_grant", error_description: "La sessió ha caducat." });
      if (accountById(rotated.accountId)?.status !== "active")
        failWithBody(403, { error: "account_suspended", error_description: "Aquest compte està suspès." });
      return [200, rotated.tokens];
    },
    "DELETE /auth/logout": async ({ bearer }) => {
      if (!tokens.revokeSessionOf(bearer)) fail(401, "La sessió ha caducat.", "UNAUTHORIZED");
      persist();
      return [204];
    },
    "GET /devices/server-identity": async () => [
      200,
      {
        deviceId: engine.deviceId,
        addresses: engine.addresses,
        folderId: engine.folder.folderId,
        folderLabel: engine.folder.folderLabel,
      },
    ],
    "POST /devices/claim": async ({ account, body }) => {
      const { syncthingId, name } = body ?? {};
      if (!text(syncthingId) || !DEVICE_ID.test(syncthingId))
        fail(400, "L’identificador del dispositiu no és vàlid.", "INVALID_DEVICE_ID");
      if (!text(name) || name.trim() === "") fail(400, "Cal un nom per al dispositiu.", "VALIDATION");
      let device = data.devices.find((d) => d.syncthingId === syncthingId);
      if (device && device.accountId !== account._id)
        fail(409, "Aquest ordinador ja està registrat per un altre compte.", "DEVICE_CLAIMED");
      try {
        await engine.admit(syncthingId, name.trim());
      } catch (error) {
        if (error.status >= 400 && error.status < 500)
          fail(400, "L’identificador del dispositiu no és vàlid.", "INVALID_DEVICE_ID");
        fail(502, "El servidor de fitxers no respon.", "FILE_SERVER_UNAVAILABLE");
      }
      const created = !device;
      if (created) {
        device = {
          _id: store.newId("dev"),
          accountId: account._id,
          syncthingId,
          claimedAt: new Date(now()).toISOString(),
        };
        data.devices.push(device);
      }
      device.name = name.trim();
      persist();
      return [created ? 201 : 200, publicDevice(device)];
    },
    "GET /devices": async ({ account }) => [
      200,
      data.devices.filter((d) => d.accountId === account._id).map(publicDevice),
    ],
    "PATCH /devices/:id": async ({ account, body, params }) => {
      const device = data.devices.find((d) => d._id === params.id && d.accountId === account._id);
      if (!device) fail(404, "Aquest dispositiu no existeix.", "DEVICE_NOT_FOUND");
      if (!text(body?.name) || body.name.trim() === "") fail(400, "Cal un nom per al dispositiu.", "VALIDATION");
      try {
        await engine.rename(device.syncthingId, body.name.trim());
      } catch {
        fail(502, "El servidor de fitxers no respon.", "FILE_SERVER_UNAVAILABLE");
      }
      device.name = body.name.trim();
      persist();
      return [200, publicDevice(device)];
    },
    "GET /file-events": async ({ query }) => {
      // Each event carries the e-mails sent about its file so far (a removed file's, as they were).
      const emailsOf = new Map(Object.values(data.files).map((r) => [r.fileId, r.emails]));
      const page = pageOfEvents(data.fileEvents, query);
      const items = page.items.map((event) => {
        const emails = emailsOf.get(event.fileId) ?? event.notifications;
        return emails?.length ? { ...event, notifications: emails } : event;
      });
      return [200, { ...page, items }];
    },
    "GET /settings": async () => [200, data.settings],
    "POST /sync/status": async ({ body }) => {
      const paths = body?.paths;
      if (!Array.isArray(paths) || !paths.every(text)) fail(400, "Cal una llista de camins.", "VALIDATION");
      if (paths.length > MAX_STATUS_PATHS)
        fail(400, `Com a màxim ${MAX_STATUS_PATHS} camins per petició.`, "TOO_MANY_PATHS");
      const items = {};
      for (const path of paths) {
        const record = data.files[path.normalize("NFC")];
        if (record) items[path] = record;
      }
      return [200, { items }];
    },
    "GET /sync/waiting": async () => [200, { items: data.waiting }],
    "POST /sync/moves": async ({ body }) => {
      const moves = body?.moves;
      if (!Array.isArray(moves) || !moves.every((m) => text(m?.from) && text(m?.to)))
        fail(400, "Cal una llista de moviments {from, to}.", "VALIDATION");
      for (const { from, to } of moves) applyMove(data, from.normalize("NFC"), to.normalize("NFC"), now());
      persist();
      return [204];
    },
    "POST /files/notify/preview": async ({ body }) => {
      const ws = workspace(body?.workspaceId);
      if (sending.has(ws._id)) fail(409, "Ja s’està enviant un avís a aquest client.", "NOTIFY_IN_PROGRESS");
      eligibleFiles(ws._id, body.fileIds);
      return [200, { recipients: recipientsOf(ws) }];
    },
    "POST /files/notify": async ({ body }) => {
      const ws = workspace(body?.workspaceId);
      return whileSending(ws._id, () => {
        const files = eligibleFiles(ws._id, body.fileIds);
        const recipients = recipientsOf(ws);
        const outcome = notifyFiles(
          data,
          files.map(([path]) => path),
          recipients,
          now(),
        );
        persist();
        if (outcome === "failed") fail(500, "No s’ha pogut enviar el correu.", "INTERNAL");
        if (outcome === "rejected") fail(502, "El servei de correu ha refusat l’enviament.", "SEND_FAILED");
        return [200, { recipients }];
      });
    },
    "POST /files/notify/pending": async ({ body }) => {
      const ws = workspace(body?.workspaceId);
      return whileSending(ws._id, () => {
        const answer = sendBatch(data, ws._id, { now: now(), onDisk });
        persist();
        return [200, answer];
      });
    },
    "POST /files/notify/pending/pause": async ({ body }) => {
      const batch =
        batchOf(data, workspace(body?.workspaceId)._id) ?? fail(404, "No hi ha cap enviament pendent.", "NOT_FOUND");
      batch.pausedUntil = new Date(now() + PAUSE_MS).toISOString();
      batch.dueAt = batch.pausedUntil;
      persist();
      return [204];
    },
    "POST /files/notify/pending/exclude": async ({ body }) => {
      const ws = workspace(body?.workspaceId);
      const batch = batchOf(data, ws._id) ?? fail(404, "No hi ha cap enviament pendent.", "NOT_FOUND");
      const fileIds = body.fileIds;
      if (!Array.isArray(fileIds) || fileIds.length === 0 || !fileIds.every(text))
        fail(400, "Cal indicar almenys un fitxer.", "VALIDATION");
      const excluded = fileIds.map(
        (id) =>
          batch.files.find((f) => f.fileId === id)?.path ??
          fail(422, "Aquest fitxer no és a l’enviament.", "FILE_NOT_ELIGIBLE"),
      );
      leaveBatches(data, excluded);
      for (const path of excluded)
        if (data.files[path]) data.files[path].notification = { state: "not_notified", reason: "excluded", backlog: false };
      persist();
      return [204];
    },
  };
  const PUBLIC = new Set(["POST /auth/login", "GET /auth/refresh", "DELETE /auth/logout"]);
  const endpoints = Object.keys(handlers);

  // The endpoint that a method and path name, with the path's parameters.
  const route = (method, path) => {
    for (const endpoint of endpoints) {
      const [m, pattern] = endpoint.split(" ");
      if (m !== method) continue;
      const names = [];
      const regex = new RegExp(`^${pattern.replace(/:(\w+)/g, (_, n) => (names.push(n), "([^/]+)"))}$`);
      const match = regex.exec(path);
      if (match)
        return { endpoint, params: Object.fromEntries(names.map((n, i) => [n, decodeURIComponent(match[i + 1])])) };
    }
    return null;
  };

  async function handle(req, res, path, query) {
    const entry = {
      at: new Date(now()).toISOString(),
      method: req.method,
      path,
      query,
      bearer: bearerOf(req) !== null,
      status: null,
    };
    log.push(entry);
    if (log.length > LOG_LIMIT) log.shift();
    res.on("finish", () => (entry.status = res.statusCode));
    try {
      const found = route(req.method, path);
      // An address the service does not serve is answered by its router, without message or code.
      if (!found) failWithBody(404, { statusCode: 404, error: "Not Found" });
      entry.endpoint = found.endpoint;
      const body = await readJson(req);
      entry.body = found.endpoint === "POST /auth/login" && body ? { ...body, password: "(amagada)" } : body;
      const script = failures.take(found.endpoint);
      if (script?.delayMs) await new Promise((r) => setTimeout(r, script.delayMs));
      if (script?.hang) return; // never answered; the connection closes with the stand-in or the client
      if (script?.status !== undefined) return sendScripted(res, script);
      const bearer = bearerOf(req);
      let account;
      if (!PUBLIC.has(found.endpoint)) {
        const record = tokens.live("access", bearer);
        if (!record) fail(401, "La sessió ha caducat.", "UNAUTHORIZED");
        account = accountById(record.accountId);
      }
      const [status, answer] = await handlers[found.endpoint]({ account, body, query, params: found.params, bearer });
      sendJson(res, status, answer);
    } catch (error) {
      if (!(error instanceof HttpError)) console.error("office:", error);
      sendError(res, error);
    }
  }

  // The clock runs by itself unless a test holds it (a batch then stays due until the next tick).
  const clock = { running: true };
  const autoTick = () => clock.running && tick();

  return { handle, endpoints, log, tick, autoTick, clock };
}

function sendScripted(res, { status, body, raw }) {
  if (raw !== undefined) {
    res.writeHead(status, { "Content-Type": "text/html; charset=utf-8" }).end(raw);
  } else {
    sendJson(res, status, body);
  }
}

const publicDevice = ({ _id, syncthingId, name, claimedAt }) => ({ _id, syncthingId, name, claimedAt });

// One page of events, newest first, filtered as the query asks.
export function pageOfEvents(events, query) {
  const whole = (name, fallback) => {
    if (query[name] === undefined) return fallback;
    const n = Number(query[name]);
    if (!/^\d+$/.test(query[name]) || n < 1) fail(400, `${name} ha de ser un nombre enter positiu.`, "VALIDATION");
    return n;
  };
  const instant = (name) => {
    if (!query[name]) return undefined;
    const ms = Date.parse(query[name]);
    if (Number.isNaN(ms)) fail(400, `${name} ha de ser una data ISO 8601.`, "VALIDATION");
    return ms;
  };
  const page = whole("page", 1);
  const limit = whole("limit", 50);
  const from = instant("from") ?? -Infinity;
  const to = instant("to") ?? Infinity;
  const matching = events
    .filter((e) => !query.action || e.action === query.action)
    .filter((e) => !query.workspaceId || e.workspaceId === query.workspaceId)
    .filter((e) => Date.parse(e.createdAt) >= from && Date.parse(e.createdAt) <= to)
    .sort((a, b) => Date.parse(b.createdAt) - Date.parse(a.createdAt));
  const items = matching.slice((page - 1) * limit, page * limit);
  const nextPage = page * limit < matching.length ? page + 1 : null;
  return { items, pagination: { page, limit, total: matching.length, nextPage } };
}

// Moves the records under `from` (the item itself and, for a folder, everything below it) to `to`, with
// their waiting files and the events that name them; the workspace follows the client folder. The file
// server reports the moved files later at their new paths: those reports are expected, not changes.
export function applyMove(data, from, to, now = Date.now()) {
  const moved = (path) => (path === from ? to : path.startsWith(from + "/") ? to + path.slice(from.length) : null);
  const carried = [];
  for (const [path, record] of Object.entries(data.files)) {
    const target = moved(path);
    if (target === null) continue;
    delete data.files[path];
    carried.push([target, record]);
  }
  for (const [target, record] of carried) {
    const previousWorkspaceId = record.workspaceId;
    data.files[target] = { ...record, workspaceId: workspaceOfPath(target)?._id };
    (data.movedIn ??= {})[target] = now;
    for (const batch of data.waiting)
      for (const file of batch.files) if (file.fileId === record.fileId) file.path = target;
    for (const event of data.fileEvents) {
      if (event.fileId !== record.fileId || event.action === "deleted") continue;
      Object.assign(event, { filePath: target, fileName: target.split("/").pop() });
    }
    rescheduleMoved(data, target, previousWorkspaceId);
  }
}
