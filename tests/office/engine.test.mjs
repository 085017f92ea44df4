// The stand-in's file server is a real syncthing: a claimed computer becomes its device and gets the
// companies folder, a second claim of the same computer is accepted, files reach a computer set up as the
// application does it, and a second run of the stand-in finds the same office. Ending it ends its engine.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { existsSync, renameSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, test } from "node:test";
import { Syncthing, freePort } from "../../tools/office/syncthing.mjs";
import { OFFICE, startOffice, tempDir } from "./stand_in.mjs";

const state = tempDir();
const computerDir = tempDir("durnavel-computer-");
const running = [];
after(async () => {
  for (const thing of running.reverse()) await thing.stop();
  state.remove();
  computerDir.remove();
});

async function waitFor(condition, what, limitMs = 60_000) {
  const deadline = Date.now() + limitMs;
  while (!(await condition())) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 250));
  }
}

const enginesUnder = (dir) => {
  try {
    return execFileSync("pgrep", ["-f", `[s]yncthing serve.*--home=${dir}`], { encoding: "utf8" })
      .trim()
      .split("\n")
      .filter(Boolean);
  } catch {
    return []; // pgrep exits 1 when nothing matches
  }
};

test("a claimed computer gets the companies folder from the office's engine, across runs", async () => {
  let office = await startOffice({ state: state.path });
  running.push(office);
  const computer = new Syncthing({
    home: join(computerDir.path, "home"),
    guiPort: await freePort(),
    apiKey: "computer-key",
    listenPort: await freePort(),
  });
  running.push(computer);
  await computer.start();

  const { accessToken, refreshToken } = await office.signIn();
  const bearer = accessToken.value;
  const claim = (body) => office.api("/devices/claim", { method: "POST", bearer, body });

  const first = await claim({ syncthingId: computer.deviceId, name: "Portàtil" });
  assert.equal(first.status, 201);
  const again = await claim({ syncthingId: computer.deviceId, name: "Portàtil de l'Anna" });
  assert.equal(again.status, 200, "the same account may claim the same computer again");
  assert.equal(again.json._id, first.json._id);
  for (const [body, code] of [
    [{ syncthingId: "not-an-id", name: "x" }, "INVALID_DEVICE_ID"],
    // The right form with a wrong check character: only the engine can tell.
    [
      { syncthingId: computer.deviceId.slice(0, -1) + (computer.deviceId.endsWith("A") ? "B" : "A"), name: "x" },
      "INVALID_DEVICE_ID",
    ],
    [{ syncthingId: computer.deviceId, name: "  " }, "VALIDATION"],
  ]) {
    const refused = await claim(body);
    assert.equal(refused.status, 400, JSON.stringify(body));
    assert.equal(refused.json.code, code);
  }
  const devices = await office.api("/devices", { bearer });
  assert.deepEqual(
    devices.json.map(({ syncthingId, name }) => ({ syncthingId, name })),
    [{ syncthingId: computer.deviceId, name: "Portàtil de l'Anna" }],
  );

  // The office's engine knows the computer and shares the folder with it.
  const engineInfo = (await office.control("/engine")).json;
  const server = new Syncthing({
    home: state.path,
    guiPort: Number(new URL(engineInfo.guiAddress).port),
    apiKey: engineInfo.apiKey,
  });
  const known = await server.rest("GET", `/rest/config/devices/${computer.deviceId}`);
  assert.equal(known.name, "Portàtil de l'Anna");
  const shared = await server.rest("GET", `/rest/config/folders/${engineInfo.folderId}`);
  assert.deepEqual(shared.devices.map((d) => d.deviceID).sort(), [engineInfo.deviceId, computer.deviceId].sort());

  // The computer is set up as the application does it; a file put on the server arrives.
  const identity = (await office.api("/devices/server-identity", { bearer })).json;
  await computer.rest("PUT", `/rest/config/devices/${identity.deviceId}`, {
    deviceID: identity.deviceId,
    name: "Durnavel",
    introducer: true,
    addresses: identity.addresses,
  });
  const local = join(computerDir.path, "EMPRESES");
  await computer.rest("PUT", `/rest/config/folders/${identity.folderId}`, {
    id: identity.folderId,
    label: identity.folderLabel,
    path: local,
    type: "sendreceive",
    fsWatcherDelayS: 1,
    devices: [{ deviceID: computer.deviceId }, { deviceID: identity.deviceId }],
  });
  const seeded = join(local, "Forn Sala", "Balanç de situació.txt");
  await waitFor(() => existsSync(seeded), "the office's files to reach the computer");
  assert.equal(
    readFileSync(seeded, "utf8"),
    readFileSync(join(engineInfo.folderPath, "Forn Sala", "Balanç de situació.txt"), "utf8"),
  );

  // A file the computer adds reaches the office, which records it for its client and the computer's user.
  const added = "/Taller Mas/Rebut de lloguer.txt";
  mkdirSync(join(local, "Taller Mas"), { recursive: true });
  writeFileSync(join(local, ...added.split("/").slice(1)), "rebut\n");
  const latest = async () => (await office.api("/file-events?page=1&limit=1", { bearer })).json.items[0];
  await waitFor(async () => (await latest())?.filePath === added, "the office to record the new file");
  assert.deepEqual(
    (({ action, fileName, workspaceId, actorName }) => ({ action, fileName, workspaceId, actorName }))(await latest()),
    { action: "added", fileName: "Rebut de lloguer.txt", workspaceId: "ws-taller-mas", actorName: "Anna Vidal" },
  );
  const status = (await office.api("/sync/status", { method: "POST", bearer, body: { paths: [added, "/nowhere"] } }))
    .json;
  assert.deepEqual(Object.keys(status.items), [added]);
  assert.equal(status.items[added].notification.state, "pending");
  const waiting = (await office.api("/sync/waiting", { bearer })).json.items;
  assert.ok(waiting.find((b) => b.workspaceId === "ws-taller-mas").files.some((f) => f.path === added));

  // A move reported before it is made carries the file's record to its new client and makes no event: the
  // file server's report of it is expected. The next new file's event shows that the report was handled.
  const movedTo = "/Forn Sala/Rebut de lloguer.txt";
  const before = (await office.api("/file-events?page=1&limit=100", { bearer })).json.items.length;
  assert.equal(
    (await office.api("/sync/moves", { method: "POST", bearer, body: { moves: [{ from: added, to: movedTo }] } })).status,
    204,
  );
  renameSync(join(local, ...added.split("/").slice(1)), join(local, ...movedTo.split("/").slice(1)));
  await waitFor(() => existsSync(join(engineInfo.folderPath, "Forn Sala", "Rebut de lloguer.txt")), "the move on the server");
  const marker = "/Forn Sala/Després del moviment.txt";
  writeFileSync(join(local, ...marker.split("/").slice(1)), "després\n");
  await waitFor(async () => (await latest())?.filePath === marker, "the office to record the next file");
  const events = (await office.api("/file-events?page=1&limit=100", { bearer })).json.items;
  assert.equal(events.length, before + 1, "only the next file's event");
  assert.deepEqual(
    events.filter((e) => e.fileName === "Rebut de lloguer.txt").map((e) => [e.action, e.filePath]),
    [["added", movedTo]],
  );
  const movedRecord = (await office.api("/sync/status", { method: "POST", bearer, body: { paths: [movedTo] } })).json.items[movedTo];
  assert.equal(movedRecord.workspaceId, "ws-forn-sala");
  assert.ok((await office.api("/sync/waiting", { bearer })).json.items.find((b) => b.workspaceId === "ws-forn-sala").files.some((f) => f.path === movedTo));
  assert.deepEqual((await office.control("/consistency")).json, []);

  // Ending the stand-in ends its engine; the next run is the same office with the same session.
  assert.deepEqual(await office.stop(), { code: 0, signal: null });
  await waitFor(() => enginesUnder(state.path).length === 0, "the office's engine to stop", 10_000);
  office = await startOffice({ state: state.path });
  running.push(office);
  const renewed = await office.api("/auth/refresh", { bearer: refreshToken.value });
  assert.equal(renewed.status, 200, "the session outlives a restart of the office");
  const sameIdentity = await office.api("/devices/server-identity", { bearer: renewed.json.accessToken.value });
  assert.equal(sameIdentity.json.deviceId, identity.deviceId);
  const nextEngine = (await office.control("/engine")).json;
  const restarted = new Syncthing({
    home: state.path,
    guiPort: Number(new URL(nextEngine.guiAddress).port),
    apiKey: nextEngine.apiKey,
  });
  const stillShared = await restarted.rest("GET", `/rest/config/folders/${engineInfo.folderId}`);
  assert.ok(stillShared.devices.some((d) => d.deviceID === computer.deviceId));
});

const alive = (pid) => {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
};

test("killed outright, or left behind by its parent, the stand-in leaves no engine running", async () => {
  for (const victim of ["stand-in", "parent"]) {
    const dir = tempDir();
    // The stand-in runs under a shell that plays the part of the process that started it.
    const parent = spawn(
      "bash",
      ["-c", `"$0" "$1" --port 0 --state "$2" >"$2/out" & echo $!; wait`, process.execPath, OFFICE, dir.path],
      {
        stdio: ["ignore", "pipe", "ignore"],
      },
    );
    const officePid = Number(await new Promise((resolve) => parent.stdout.once("data", resolve)));
    try {
      const out = join(dir.path, "out");
      await waitFor(
        () => existsSync(out) && readFileSync(out, "utf8").includes("listening on"),
        "the stand-in to start",
      );
      process.kill(victim === "parent" ? parent.pid : officePid, "SIGKILL");
      await waitFor(
        () => !alive(officePid) && enginesUnder(dir.path).length === 0,
        `everything to end after the ${victim} was killed`,
        15_000,
      );
    } finally {
      for (const pid of [officePid, ...enginesUnder(dir.path).map(Number)])
        if (alive(pid)) process.kill(pid, "SIGKILL");
      parent.kill("SIGKILL");
      dir.remove();
    }
  }
});

test("a file server engine that dies is started again with the same identity", async () => {
  const dir = tempDir();
  const office = await startOffice({ state: dir.path });
  try {
    const before = (await office.control("/engine")).json;
    const [pid] = enginesUnder(dir.path);
    process.kill(Number(pid), "SIGKILL");
    await waitFor(() => {
      const now = enginesUnder(dir.path);
      return now.length === 1 && now[0] !== pid;
    }, "a new engine");
    const engine = new Syncthing({
      home: dir.path,
      guiPort: Number(new URL(before.guiAddress).port),
      apiKey: before.apiKey,
    });
    await waitFor(
      () =>
        engine.rest("GET", "/rest/system/ping").then(
          () => true,
          () => false,
        ),
      "the new engine to answer",
    );
    assert.equal((await engine.rest("GET", "/rest/system/status")).myID, before.deviceId);
  } finally {
    await office.stop();
    dir.remove();
  }
});
