// The control API under "/__office", for tests and demonstrations: scripted failures, the request log,
// token lifetimes, and records added by hand. It answers only requests that come from this machine and
// name it by its loopback host.
//
//   GET    /                 the service's address, the accounts with their passwords, workspaces, lifetimes
//   GET    /engine           the file server: GUI address and API key, device ID, addresses, folder
//   GET    /devices          the accepted computers
//   GET    /log, DELETE /log the service's request log (no tokens, no passwords)
//   POST   /failures         a script or a list: { endpoint: "POST /devices/claim" | "*", status, body | raw,
//                            delayMs, hang, times }; GET lists them, DELETE clears them
//   PUT    /tokens           { accessSeconds, refreshSeconds } for the tokens issued from now on
//   POST   /tokens/expire    { kind: "access" | "refresh" | "all" }: live tokens of that kind expire now
//   POST   /file-events      an event or a list; identifier and createdAt are filled in when missing
//   POST   /files            { "<path>": PathSyncInfo } merged into the file records; a pending record joins
//                            its client's batch, any other leaves it
//   POST   /waiting          a batch or a list; replaces the batch of the same workspace, its files pending
//   PUT    /settings         the answer of GET /settings
//   PUT    /mail             { outcome: "deliver" | "bounce" | "reject" | "fail", sendMs }: how the next sends
//                            end (delivered; bounced; refused, "send_failed"; the service failing, "failed")
//                            and how long each takes (another send to the client meanwhile: NOTIFY_IN_PROGRESS)
//   PUT    /contacts         { workspaceId, contacts: [{ name, email }] }: a client's contacts (none:
//                            "no_members", NO_RECIPIENTS; no valid address: "all_invalid_emails")
//   POST   /tick             runs the service's clock now (it also runs every second): due batches go out
//   PUT    /clock            { running }: false holds the clock, so that a due batch stays until a tick
//   GET    /consistency      what breaks the agreement of records, events and batches (an empty list)
//
// Every error shape a client must read can be scripted through /failures: { message, code }, { error,
// error_description }, { error }, { message: null }, a JSON value that is no object, a body that is not JSON
// (raw), or none. The service's own refusals use { message, code }, its token endpoint the OAuth form and
// its router { statusCode, error }.
import { ACCOUNTS, WORKSPACES } from "./demo.mjs";
import { MAIL_OUTCOMES, inconsistencies, settleRecord } from "./notifications.mjs";
import { HttpError, fail, fromLoopback, hostIsLoopback, readJson, sendError, sendJson } from "./http.mjs";
import { parseScript } from "./failures.mjs";

const seconds = (value, name) => {
  if (value !== undefined && !(Number.isFinite(value) && value > 0))
    fail(400, `${name} must be a positive number`, "VALIDATION");
  return value;
};
const list = (body) => (Array.isArray(body) ? body : [body]);

export function createControl({ store, tokens, engine, failures, service, baseUrl }) {
  const data = store.data;
  const persist = () => {
    data.tokens = tokens.toJSON();
    store.save();
  };

  const routes = {
    "GET /": () => ({
      service: baseUrl(),
      accounts: ACCOUNTS.map(({ email, password, status }) => ({ email, password, status })),
      workspaces: WORKSPACES,
      tokenLifetimes: { accessSeconds: tokens.accessSeconds, refreshSeconds: tokens.refreshSeconds },
    }),
    "GET /engine": () => ({
      guiAddress: engine.syncthing.guiAddress,
      apiKey: engine.syncthing.apiKey,
      deviceId: engine.deviceId,
      addresses: engine.addresses,
      folderId: engine.folder.folderId,
      folderPath: engine.folder.path,
    }),
    "GET /devices": () => data.devices,
    "GET /log": () => service.log,
    "DELETE /log": () => void service.log.splice(0),
    "GET /failures": () => failures.list(),
    "POST /failures": (body) => {
      for (const item of list(body)) {
        try {
          failures.add(parseScript(item, service.endpoints));
        } catch (reason) {
          if (reason instanceof HttpError) throw reason;
          fail(400, String(reason), "VALIDATION");
        }
      }
    },
    "DELETE /failures": () => failures.clear(),
    "PUT /tokens": (body) => {
      tokens.setLifetimes({
        accessSeconds: seconds(body?.accessSeconds, "accessSeconds"),
        refreshSeconds: seconds(body?.refreshSeconds, "refreshSeconds"),
      });
      return { accessSeconds: tokens.accessSeconds, refreshSeconds: tokens.refreshSeconds };
    },
    // Ends sessions now: kind "access" (the next call renews), "refresh" (the next renewal fails) or "all".
    "POST /tokens/expire": (body) => {
      const kind = body?.kind ?? "all";
      if (!["access", "refresh", "all"].includes(kind)) fail(400, "kind is access, refresh or all", "VALIDATION");
      tokens.expireAll(kind);
      persist();
    },
    "POST /file-events": (body) => {
      for (const event of list(body))
        data.fileEvents.push({ identifier: store.newId("evt"), createdAt: new Date().toISOString(), ...event });
      persist();
    },
    // Body: { "<folder-relative path>": PathSyncInfo, ... }, merged into the file records.
    "POST /files": (body) => {
      if (!body || typeof body !== "object" || Array.isArray(body))
        fail(400, "a map from path to record", "VALIDATION");
      for (const [raw, record] of Object.entries(body)) {
        const path = raw.normalize("NFC");
        data.files[path] = { fileId: store.newId("file"), ...record };
        settleRecord(data, path, Date.now());
      }
      persist();
    },
    // One batch or a list; a batch replaces the one of the same workspace.
    "POST /waiting": (body) => {
      for (const batch of list(body)) {
        if (typeof batch?.workspaceId !== "string" || !Array.isArray(batch.files) || batch.files.length === 0)
          fail(400, "a batch has workspaceId and files (one at least)", "VALIDATION");
        const replaced = data.waiting.find((b) => b.workspaceId === batch.workspaceId);
        const paths = new Set(batch.files.map((f) => f.path));
        for (const other of data.waiting) other.files = other.files.filter((f) => !paths.has(f.path));
        data.waiting = [...data.waiting.filter((b) => b.files.length > 0 && b !== replaced), batch];
        for (const file of replaced?.files ?? []) {
          const record = data.files[file.path];
          if (!paths.has(file.path) && record)
            record.notification = { state: "not_notified", reason: "excluded", backlog: false };
        }
        for (const path of paths) if (data.files[path]) data.files[path].notification = { state: "pending", backlog: false };
      }
      persist();
    },
    "PUT /settings": (body) => {
      data.settings = body;
      persist();
    },
    "PUT /mail": (body) => {
      const outcome = body?.outcome ?? "deliver";
      const sendMs = body?.sendMs ?? 0;
      if (!MAIL_OUTCOMES.includes(outcome)) fail(400, `outcome is one of ${MAIL_OUTCOMES.join(", ")}`, "VALIDATION");
      if (!(Number.isFinite(sendMs) && sendMs >= 0)) fail(400, "sendMs is a number of milliseconds", "VALIDATION");
      data.mail = { outcome, sendMs };
      persist();
      return data.mail;
    },
    "PUT /contacts": (body) => {
      const { workspaceId, contacts } = body ?? {};
      if (!WORKSPACES.some((w) => w._id === workspaceId)) fail(400, "no such workspace", "VALIDATION");
      if (!Array.isArray(contacts) || !contacts.every((c) => typeof c?.name === "string" && typeof c?.email === "string"))
        fail(400, "contacts is a list of { name, email }", "VALIDATION");
      (data.contacts ??= {})[workspaceId] = contacts;
      persist();
    },
    "POST /tick": () => void service.tick(),
    "PUT /clock": (body) => {
      if (typeof body?.running !== "boolean") fail(400, "running is true or false", "VALIDATION");
      service.clock.running = body.running;
    },
    "GET /consistency": () => inconsistencies(data),
  };

  async function handle(req, res, path) {
    try {
      if (!fromLoopback(req) || !hostIsLoopback(req))
        fail(403, "the control API answers only on the loopback host", "FORBIDDEN");
      const action = routes[`${req.method} ${path || "/"}`] ?? fail(404, "no such control", "NOT_FOUND");
      const answer = await action(await readJson(req));
      sendJson(res, answer === undefined ? 204 : 200, answer);
    } catch (error) {
      sendError(res, error);
    }
  }

  return { handle };
}
