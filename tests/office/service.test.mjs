// The office stand-in's service API: sign-in, the access token's checks, refresh rotation and expiry,
// scripted failures of each kind, and the request log and control API that tests rely on.
import assert from "node:assert/strict";
import { get } from "node:http";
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
    (await office.control("/tokens", { method: "PUT", body: { accessSeconds: 1, refreshSeconds: 2.5 } })).status,
    200,
  );
  try {
    const pair = await office.signIn();
    assert.equal((await identity(pair.accessToken.value)).status, 200);
    await sleep(1100);
    assert.equal((await identity(pair.accessToken.value)).status, 401, "the access token outlived its second");
    const renewed = await office.api("/auth/refresh", { bearer: pair.refreshToken.value });
    assert.equal(renewed.status, 200, "the refresh token is still alive");
    await sleep(2600);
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

test("the request log keeps what was asked and answered, never a token or a password", async () => {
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
