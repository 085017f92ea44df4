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
    // The address is taken as sent: trimming what the user typed is the application's part.
    { body: { ...DEMO, email: ` ${DEMO.email} ` }, status: 401, code: "INVALID_CREDENTIALS" },
    { body: { ...DEMO, email: DEMO.email.toUpperCase() }, status: 401, code: "INVALID_CREDENTIALS" },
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
  const unknown = await office.api("/devices/nowhere", { bearer: accessToken.value });
  assert.deepEqual([unknown.status, unknown.json], [404, { statusCode: 404, error: "Not Found" }]);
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

  // The token endpoint refuses in the OAuth form, without message or code.
  assert.deepEqual(await office.api("/auth/refresh", { bearer: first.refreshToken.value }).then((a) => [a.status, a.json]), [
    401,
    { error: "invalid_grant", error_description: "La sessió ha caducat." },
  ]);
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

  await office.control("/files", {
    method: "POST",
    body: { "/Forn Sala/nou.pdf": { workspaceId: "ws-forn-sala" }, "/Taller Mas/nou.pdf": { workspaceId: "ws-taller-mas" } },
  });
  const post = (path, body) => office.api(path, { method: "POST", bearer, body });
  const status = (await post("/sync/status", { paths: ["/Forn Sala/nou.pdf", "/Taller Mas/nou.pdf"] })).json;
  assert.equal(status.items["/Forn Sala/nou.pdf"].workspaceId, "ws-forn-sala");
  const fileId = status.items["/Taller Mas/nou.pdf"].fileId;
  const batch = {
    workspaceId: "ws-taller-mas",
    startedAt: new Date().toISOString(),
    dueAt: new Date(Date.now() + 3600_000).toISOString(),
    files: [{ fileId, path: "/Taller Mas/nou.pdf" }],
  };
  await office.control("/waiting", { method: "POST", body: batch });
  assert.deepEqual((await office.api("/sync/waiting", { bearer })).json.items.at(-1), batch);
  const waitingFile = (await post("/sync/status", { paths: ["/Taller Mas/nou.pdf"] })).json.items["/Taller Mas/nou.pdf"];
  assert.equal(waitingFile.notification.state, "pending", "a file put into a batch waits");
  assert.equal(
    (await office.control("/waiting", { method: "POST", body: { ...batch, files: [] } })).status,
    400,
    "a batch is never empty",
  );
  await post("/files/notify/pending/exclude", { workspaceId: "ws-taller-mas", fileIds: [fileId] });

  await office.control("/settings", { method: "PUT", body: { clientMail: { enabled: false } } });
  assert.deepEqual((await office.api("/settings", { bearer })).json, { clientMail: { enabled: false } });
  await office.control("/settings", { method: "PUT", body: { clientMail: { enabled: true } } });
  assert.deepEqual((await office.control("/consistency")).json, []);
});

test("client notifications: preview, send, and the batch's send-now, pause and exclusion", async () => {
  const bearer = (await office.signIn()).accessToken.value;
  const post = (path, body) => office.api(path, { method: "POST", bearer, body });
  const status = async (path) => (await post("/sync/status", { paths: [path] })).json.items[path];
  const waitingOf = async (workspaceId) =>
    (await office.api("/sync/waiting", { bearer })).json.items.find((b) => b.workspaceId === workspaceId);
  const fornSala = "/Forn Sala/Balanç de situació.txt";
  const nomina = "/Fusteria Puig SL/Nòmines/Nòmina octubre.txt";
  const model = "/Fusteria Puig SL/Model 303 - 3T.txt";
  const fileOf = async (path) => (await status(path)).fileId;

  const refusals = [
    [
      "/files/notify/preview",
      { workspaceId: "ws-taller-mas", fileIds: [await fileOf("/Taller Mas/Contracte de lloguer.txt")] },
      422,
      "NO_RECIPIENTS",
    ],
    ["/files/notify", { workspaceId: "ws-forn-sala", fileIds: [await fileOf(nomina)] }, 422, "FILE_NOT_ELIGIBLE"],
    ["/files/notify", { workspaceId: "ws-fusteria-puig", fileIds: [await fileOf(model)] }, 422, "FILE_NOT_ELIGIBLE"],
    ["/files/notify/preview", { workspaceId: "ws-forn-sala", fileIds: [await fileOf(fornSala)] }, 422, "FILE_NOT_ELIGIBLE"],
    ["/files/notify", { workspaceId: "ws-nobody", fileIds: ["x"] }, 404, "WORKSPACE_NOT_FOUND"],
    ["/files/notify/pending/pause", { workspaceId: "ws-taller-mas" }, 404, "NOT_FOUND"],
  ];
  for (const [path, body, code, errorCode] of refusals) {
    const answer = await post(path, body);
    assert.equal(answer.status, code, `${path} ${JSON.stringify(body)}`);
    assert.equal(answer.json.code, errorCode);
  }

  // The waiting file taken out of its batch may be notified by hand.
  assert.equal((await post("/files/notify/pending/exclude", { workspaceId: "ws-forn-sala", fileIds: [await fileOf(fornSala)] })).status, 204);
  assert.equal(await waitingOf("ws-forn-sala"), undefined, "the batch left empty is gone");
  const preview = await post("/files/notify/preview", { workspaceId: "ws-forn-sala", fileIds: [await fileOf(fornSala)] });
  assert.deepEqual(
    preview.json.recipients.map((r) => r.email),
    ["jordi@fornsala.test", "laia@fornsala.test"],
  );
  const sent = await post("/files/notify", { workspaceId: "ws-forn-sala", fileIds: [await fileOf(fornSala)] });
  assert.equal(sent.json.recipients.length, 2);
  assert.equal((await status(fornSala)).notification.state, "notified");
  assert.equal((await status(fornSala)).emails.length, 2);
  const events = (await office.api("/file-events?page=1&limit=100", { bearer })).json.items;
  assert.deepEqual(
    events.filter((e) => e.filePath === fornSala).map((e) => e.notifications?.length),
    [2],
    "the file's events carry the mails sent about it",
  );

  // Fusteria Puig's batch: both files, paused, one excluded, then sent now.
  const nominaId = await fileOf(nomina);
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
  assert.equal((await status(model)).notification.state, "pending", "a file put in a batch waits");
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

  // While a send to a client takes its time, another one for that client is refused.
  await office.control("/mail", { method: "PUT", body: { outcome: "deliver", sendMs: 600 } });
  const sendNow = async (workspaceId) => (await post("/files/notify/pending", { workspaceId })).json;
  const [first, second] = await Promise.all([
    sendNow("ws-fusteria-puig"),
    new Promise((r) => setTimeout(r, 100)).then(() => post("/files/notify", { workspaceId: "ws-fusteria-puig", fileIds: [nominaId] })),
  ]);
  assert.deepEqual(first, { result: "sent" });
  assert.deepEqual([second.status, second.json.code], [409, "NOTIFY_IN_PROGRESS"]);
  await office.control("/mail", { method: "PUT", body: { outcome: "deliver", sendMs: 0 } });
  assert.deepEqual(await sendNow("ws-fusteria-puig"), { result: "nothing" });

  // A refused mail: the send-now says so and the file may be notified by hand again.
  await office.control("/files", { method: "POST", body: { [model]: { ...(await status(model)), notification: { state: "pending", backlog: false } } } });
  await office.control("/mail", { method: "PUT", body: { outcome: "reject" } });
  assert.deepEqual(await sendNow("ws-fusteria-puig"), { result: "notSent", reason: "send_failed" });
  assert.deepEqual((await status(model)).notification, { state: "not_notified", reason: "send_failed", backlog: false });
  await office.control("/mail", { method: "PUT", body: { outcome: "deliver" } });

  // A client without contacts, and one whose addresses are all unusable.
  await office.control("/contacts", { method: "PUT", body: { workspaceId: "ws-forn-sala", contacts: [{ name: "Jordi", email: "jordi" }] } });
  await office.control("/files", { method: "POST", body: { [fornSala]: { ...(await status(fornSala)), notification: { state: "pending", backlog: false } } } });
  assert.deepEqual(await sendNow("ws-forn-sala"), { result: "notSent", reason: "all_invalid_emails" });
  const contract = "/Taller Mas/Contracte de lloguer.txt";
  await office.control("/files", { method: "POST", body: { [contract]: { ...(await status(contract)), notification: { state: "pending", backlog: false } } } });
  assert.deepEqual(await sendNow("ws-taller-mas"), { result: "notSent", reason: "no_members" });
  await office.control("/contacts", {
    method: "PUT",
    body: { workspaceId: "ws-forn-sala", contacts: [{ name: "Jordi Sala", email: "jordi@fornsala.test" }] },
  });

  // A batch whose time has come goes out by itself.
  await office.control("/files", { method: "POST", body: { [fornSala]: { ...(await status(fornSala)), notification: { state: "pending", backlog: false } } } });
  const batch = await waitingOf("ws-forn-sala");
  await office.control("/clock", { method: "PUT", body: { running: false } });
  await office.control("/waiting", { method: "POST", body: { ...batch, dueAt: new Date(Date.now() - 1000).toISOString() } });
  await new Promise((r) => setTimeout(r, 1500));
  assert.ok(await waitingOf("ws-forn-sala"), "a held clock leaves the due batch waiting");
  await office.control("/tick", { method: "POST" });
  assert.equal(await waitingOf("ws-forn-sala"), undefined);
  await office.control("/clock", { method: "PUT", body: { running: true } });
  // With the clock running, a due batch goes out within a second or so.
  await office.control("/files", { method: "POST", body: { [fornSala]: { ...(await status(fornSala)), notification: { state: "pending", backlog: false } } } });
  const again = await waitingOf("ws-forn-sala");
  await office.control("/waiting", { method: "POST", body: { ...again, dueAt: new Date(Date.now() - 1000).toISOString() } });
  const until = Date.now() + 5000;
  while ((await waitingOf("ws-forn-sala")) && Date.now() < until) await new Promise((r) => setTimeout(r, 200));
  assert.equal(await waitingOf("ws-forn-sala"), undefined, "the due batch went out by itself");
  assert.equal((await status(fornSala)).notification.state, "notified");

  assert.deepEqual((await office.control("/consistency")).json, []);
});

test("every error shape a client must read can be scripted", async () => {
  const bearer = (await office.signIn()).accessToken.value;
  const shapes = [
    { status: 422, body: { message: "No", code: "NO_RECIPIENTS" } },
    { status: 400, body: { error: "invalid_request", error_description: "Falta el camí" } },
    { status: 400, body: { error: "invalid_request" } },
    { status: 500, body: { message: null, error: "Internal" } },
    { status: 500, body: ["not", "an", "object"] },
    { status: 502, raw: "<html>Bad gateway</html>" },
    { status: 503 },
  ];
  for (const shape of shapes) {
    await office.control("/failures", { method: "POST", body: { endpoint: "GET /settings", times: 1, ...shape } });
    const answer = await office.api("/settings", { bearer });
    assert.equal(answer.status, shape.status);
    assert.equal(answer.text, shape.raw ?? (shape.body === undefined ? "" : JSON.stringify(shape.body)));
  }
});
