// The office stand-in's service API: sign-in, the access token's checks, refresh rotation and expiry,
// scripted failures of each kind, and the request log and control API that tests rely on.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { get } from "node:http";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { DEMO, SUSPENDED, startOffice, tempDir } from "./stand_in.mjs";

const state = tempDir();
let office;
before(async () => {
  office = await startOffice({ state: state.path });
});
after(async () => {
  await office?.stop();
  state.remove();
});

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const identity = (bearer) => office.api("/devices/server-identity", { bearer });

test("sign-in answers a token pair for the active account and refuses the others", async () => {
  const cases = [
    { body: DEMO, status: 200 },
    { body: { ...DEMO, email: " ANNA@gestoria-demo.test " }, status: 200 },
    { body: { ...DEMO, password: "wrong" }, status: 401, code: "INVALID_CREDENTIALS" },
    { body: { ...DEMO, password: DEMO.password + " " }, status: 401, code: "INVALID_CREDENTIALS" },
    { body: { email: "nobody@gestoria-demo.test", password: DEMO.password }, status: 401, code: "INVALID_CREDENTIALS" },
    { body: SUSPENDED, status: 403, code: "ACCOUNT_SUSPENDED" },
    { body: { ...SUSPENDED, password: "wrong" }, status: 401, code: "INVALID_CREDENTIALS" },
    { body: { email: DEMO.email }, status: 400, code: "VALIDATION" },
  ];
  for (const { body, status, code } of cases) {
    const answer = await office.api("/auth/login", { method: "POST", body });
    assert.equal(answer.status, status, JSON.stringify(body));
    if (status === 200) {
      const { accessToken, refreshToken } = answer.json;
      assert.notEqual(accessToken.value, refreshToken.value);
      assert.ok(Date.parse(accessToken.expiresAt) > Date.now());
      assert.ok(Date.parse(refreshToken.expiresAt) > Date.parse(accessToken.expiresAt));
    } else {
      assert.equal(answer.json.code, code);
      assert.equal(typeof answer.json.message, "string");
    }
  }
  const raw = await fetch(`http://localhost:${office.port}/api/v2/auth/login`, { method: "POST", body: "{not json" });
  assert.equal(raw.status, 400);
});

test("authorised endpoints answer 401 to anything but a live access token", async () => {
  const { accessToken, refreshToken } = await office.signIn();
  for (const bearer of [undefined, "", "made-up", refreshToken.value]) {
    const answer = await identity(bearer);
    assert.equal(answer.status, 401, `bearer ${bearer}`);
    assert.equal(answer.json.code, "UNAUTHORIZED");
  }
  const answer = await identity(accessToken.value);
  assert.equal(answer.status, 200);
  const engine = (await office.control("/engine")).json;
  assert.deepEqual(answer.json, {
    deviceId: engine.deviceId,
    addresses: engine.addresses,
    folderId: "durnavel-empreses",
    folderLabel: "EMPRESES",
  });
});

test("a refresh spends its token for a new pair, and a sign-out ends the whole session", async () => {
  const first = await office.signIn();
  const renewal = await office.api("/auth/refresh", { bearer: first.refreshToken.value });
  assert.equal(renewal.status, 200);
  const second = renewal.json;
  assert.notEqual(second.accessToken.value, first.accessToken.value);
  assert.notEqual(second.refreshToken.value, first.refreshToken.value);

  assert.equal(
    (await office.api("/auth/refresh", { bearer: first.refreshToken.value })).status,
    401,
    "a spent refresh token",
  );
  assert.equal(
    (await office.api("/auth/refresh", { bearer: second.accessToken.value })).status,
    401,
    "an access token",
  );
  assert.equal((await identity(second.accessToken.value)).status, 200);

  assert.equal((await office.api("/auth/logout", { method: "DELETE", bearer: second.accessToken.value })).status, 204);
  assert.equal((await identity(second.accessToken.value)).status, 401);
  assert.equal((await identity(first.accessToken.value)).status, 401, "the earlier pair of the session");
  assert.equal((await office.api("/auth/refresh", { bearer: second.refreshToken.value })).status, 401);
});

test("tokens expire after the lifetimes the control API sets, and can be expired at once", async () => {
  assert.equal(
    (await office.control("/tokens", { method: "PUT", body: { accessSeconds: 2, refreshSeconds: 4 } })).status,
    200,
  );
  try {
    const pair = await office.signIn();
    assert.equal((await identity(pair.accessToken.value)).status, 200);
    await sleep(2100);
    assert.equal((await identity(pair.accessToken.value)).status, 401, "the access token outlived its lifetime");
    const renewed = await office.api("/auth/refresh", { bearer: pair.refreshToken.value });
    assert.equal(renewed.status, 200, "the refresh token is still alive");
    await sleep(4100);
    assert.equal((await office.api("/auth/refresh", { bearer: renewed.json.refreshToken.value })).status, 401);
  } finally {
    await office.control("/tokens", { method: "PUT", body: { accessSeconds: 900, refreshSeconds: 86400 } });
  }

  const pair = await office.signIn();
  await office.control("/tokens/expire", { method: "POST", body: { kind: "access" } });
  assert.equal((await identity(pair.accessToken.value)).status, 401);
  const renewed = await office.api("/auth/refresh", { bearer: pair.refreshToken.value });
  assert.equal(renewed.status, 200);
  await office.control("/tokens/expire", { method: "POST", body: { kind: "all" } });
  assert.equal((await office.api("/auth/refresh", { bearer: renewed.json.refreshToken.value })).status, 401);
});

test("scripted failures replace an endpoint's answer: JSON error, empty, not JSON, delayed, hanging", async () => {
  const { accessToken } = await office.signIn();
  const script = (s) =>
    office.control("/failures", { method: "POST", body: { endpoint: "GET /devices/server-identity", times: 1, ...s } });
  const cases = [
    {
      script: { status: 503, body: { message: "En manteniment", code: "MAINTENANCE" } },
      status: 503,
      json: { message: "En manteniment", code: "MAINTENANCE" },
    },
    { script: { status: 500 }, status: 500, text: "" },
    { script: { status: 502, raw: "<html>Bad gateway</html>" }, status: 502, text: "<html>Bad gateway</html>" },
    { script: { status: 204 }, status: 204, text: "" },
  ];
  for (const c of cases) {
    assert.equal((await script(c.script)).status, 204);
    const answer = await identity(accessToken.value);
    assert.equal(answer.status, c.status, JSON.stringify(c.script));
    if (c.json) assert.deepEqual(answer.json, c.json);
    else assert.equal(answer.text, c.text);
    assert.equal((await identity(accessToken.value)).status, 200, "the script was spent");
  }

  await script({ delayMs: 400 });
  const started = Date.now();
  const delayed = await identity(accessToken.value);
  assert.equal(delayed.status, 200);
  assert.ok(Date.now() - started >= 400, "answered after the delay");

  await script({ hang: true });
  const hung = office.api("/devices/server-identity", { bearer: accessToken.value, signal: AbortSignal.timeout(600) });
  await assert.rejects(hung, { name: "TimeoutError" });
  assert.equal((await identity(accessToken.value)).status, 200, "the stand-in still answers others");

  // A script without a limit stays until cleared; a script that names no endpoint or changes nothing is refused.
  await office.control("/failures", { method: "POST", body: { endpoint: "POST /auth/login", status: 500 } });
  for (let i = 0; i < 2; i++)
    assert.equal((await office.api("/auth/login", { method: "POST", body: DEMO })).status, 500);
  await office.control("/failures", { method: "DELETE" });
  assert.equal((await office.api("/auth/login", { method: "POST", body: DEMO })).status, 200);
  for (const bad of [
    { endpoint: "GET /nowhere", status: 500 },
    { endpoint: "GET /settings" },
    { endpoint: "GET /settings", raw: "x" },
  ]) {
    assert.equal((await office.control("/failures", { method: "POST", body: bad })).status, 400, JSON.stringify(bad));
  }
});

test("the request log and the state file keep no token or password", async () => {
  await office.control("/log", { method: "DELETE" });
  const { accessToken, refreshToken } = await office.signIn();
  await identity(accessToken.value);
  await office.api("/auth/refresh", { bearer: refreshToken.value });
  await office.api("/file-events?page=1&limit=100&action=added", { bearer: accessToken.value });
  const log = (await office.control("/log")).json;
  assert.deepEqual(
    log.map(({ endpoint, status, bearer }) => [endpoint, status, bearer]),
    [
      ["POST /auth/login", 200, false],
      ["GET /devices/server-identity", 200, true],
      ["GET /auth/refresh", 200, true],
      ["GET /file-events", 200, true],
    ],
  );
  assert.deepEqual(log[3].query, { page: "1", limit: "100", action: "added" });
  assert.equal(log[0].body.email, DEMO.email);
  const text = JSON.stringify(log);
  for (const secret of [DEMO.password, accessToken.value, refreshToken.value]) assert.ok(!text.includes(secret));
  // The sessions survive a restart, but the state file holds only digests of their tokens.
  const stored = readFileSync(join(state.path, "office.json"), "utf8");
  for (const secret of [accessToken.value, refreshToken.value]) assert.ok(!stored.includes(secret));
});

test("the control API refuses a request that does not name the loopback host", async () => {
  // fetch cannot set Host, so this one goes through node:http.
  const statusWithHost = (host) =>
    new Promise((resolve, reject) =>
      get({ host: "127.0.0.1", port: office.port, path: "/__office/log", headers: { Host: host } }, (res) => {
        res.resume();
        resolve(res.statusCode);
      }).on("error", reject),
    );
  assert.equal(await statusWithHost(`office.example:${office.port}`), 403);
  assert.equal(await statusWithHost(`127.0.0.1:${office.port}`), 200);
  assert.equal(await statusWithHost(`localhost:${office.port}`), 200);
});

test("records added through the control API are what the service answers", async () => {
  const bearer = (await office.signIn()).accessToken.value;
  await office.control("/file-events", {
    method: "POST",
    body: { action: "deleted", filePath: "/Forn Sala/vell.pdf", fileName: "vell.pdf", workspaceId: "ws-forn-sala" },
  });
  const events = (await office.api("/file-events?page=1&limit=100&action=deleted", { bearer })).json;
  assert.deepEqual(
    events.items.map((e) => e.filePath),
    ["/Forn Sala/vell.pdf"],
  );
  assert.equal(events.pagination.nextPage, null);

  await office.control("/files", { method: "POST", body: { "/Forn Sala/nou.pdf": { workspaceId: "ws-forn-sala" } } });
  const batch = {
    workspaceId: "ws-taller-mas",
    startedAt: "2026-01-01T00:00:00Z",
    dueAt: "2026-01-01T02:00:00Z",
    files: [],
  };
  await office.control("/waiting", { method: "POST", body: batch });
  await office.control("/settings", { method: "PUT", body: { clientMail: { enabled: false } } });
  const status = (await office.api("/sync/status", { method: "POST", bearer, body: { paths: ["/Forn Sala/nou.pdf"] } }))
    .json;
  assert.equal(status.items["/Forn Sala/nou.pdf"].workspaceId, "ws-forn-sala");
  assert.deepEqual((await office.api("/sync/waiting", { bearer })).json.items.at(-1), batch);
  assert.deepEqual((await office.api("/settings", { bearer })).json, { clientMail: { enabled: false } });
  await office.control("/settings", { method: "PUT", body: { clientMail: { enabled: true } } });
});

test("client notifications: preview, send, and the batch's send-now, pause and exclusion", async () => {
  const bearer = (await office.signIn()).accessToken.value;
  const post = (path, body) => office.api(path, { method: "POST", bearer, body });
  const status = async (path) => (await post("/sync/status", { paths: [path] })).json.items[path];
  const waitingOf = async (workspaceId) =>
    (await office.api("/sync/waiting", { bearer })).json.items.find((b) => b.workspaceId === workspaceId);
  const fornSala = "/Forn Sala/Balanç de situació.txt";
  const nomina = "/Fusteria Puig SL/Nòmines/Nòmina octubre.txt";
  const fileOf = async (path) => (await status(path)).fileId;

  const refusals = [
    [
      "/files/notify/preview",
      { workspaceId: "ws-taller-mas", fileIds: [await fileOf("/Taller Mas/Contracte de lloguer.txt")] },
      422,
      "NO_RECIPIENTS",
    ],
    ["/files/notify", { workspaceId: "ws-forn-sala", fileIds: [await fileOf(nomina)] }, 422, "FILE_NOT_ELIGIBLE"],
    ["/files/notify", { workspaceId: "ws-nobody", fileIds: ["x"] }, 404, "WORKSPACE_NOT_FOUND"],
    ["/files/notify/pending/pause", { workspaceId: "ws-fusteria-puig" }, 404, "NOT_FOUND"],
  ];
  for (const [path, body, code, errorCode] of refusals) {
    const answer = await post(path, body);
    assert.equal(answer.status, code, path);
    assert.equal(answer.json.code, errorCode);
  }

  const preview = await post("/files/notify/preview", {
    workspaceId: "ws-forn-sala",
    fileIds: [await fileOf(fornSala)],
  });
  assert.deepEqual(
    preview.json.recipients.map((r) => r.email),
    ["jordi@fornsala.test", "laia@fornsala.test"],
  );
  const sent = await post("/files/notify", { workspaceId: "ws-forn-sala", fileIds: [await fileOf(fornSala)] });
  assert.equal(sent.json.recipients.length, 2);
  assert.equal((await status(fornSala)).notification.state, "notified");
  assert.equal((await status(fornSala)).emails.length, 2);
  assert.equal(await waitingOf("ws-forn-sala"), undefined, "the notified file left its batch");

  // A batch for Fusteria Puig: paused, one file excluded, then sent now.
  const nominaId = await fileOf(nomina);
  const model = "/Fusteria Puig SL/Model 303 - 3T.txt";
  await office.control("/waiting", {
    method: "POST",
    body: {
      workspaceId: "ws-fusteria-puig",
      startedAt: new Date().toISOString(),
      dueAt: new Date(Date.now() + 3600_000).toISOString(),
      files: [
        { fileId: nominaId, path: nomina },
        { fileId: await fileOf(model), path: model },
      ],
    },
  });
  assert.equal((await post("/files/notify/pending/pause", { workspaceId: "ws-fusteria-puig" })).status, 204);
  assert.ok(Date.parse((await waitingOf("ws-fusteria-puig")).pausedUntil) > Date.now());
  assert.equal(
    (await post("/files/notify/pending/exclude", { workspaceId: "ws-fusteria-puig", fileIds: [nominaId] })).status,
    204,
  );
  assert.deepEqual(
    (await waitingOf("ws-fusteria-puig")).files.map((f) => f.path),
    [model],
  );
  assert.equal((await status(nomina)).notification.state, "not_notified");

  const sendNow = async (workspaceId) => (await post("/files/notify/pending", { workspaceId })).json;
  assert.deepEqual(await sendNow("ws-fusteria-puig"), { result: "sent" });
  assert.deepEqual(await sendNow("ws-fusteria-puig"), { result: "nothing" });
  await office.control("/waiting", {
    method: "POST",
    body: {
      workspaceId: "ws-taller-mas",
      startedAt: "2026-01-01T00:00:00Z",
      dueAt: "2026-01-01T02:00:00Z",
      files: [{ fileId: "f", path: "/Taller Mas/f" }],
    },
  });
  assert.deepEqual(await sendNow("ws-taller-mas"), { result: "notSent", reason: "no_members" });
});
