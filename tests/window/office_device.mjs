// This computer set up as a device of the office stand-in, through the application's own commands in the
// order of the device set-up, with the service's part done by the test.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { randomBytes } from "node:crypto";
import { mkdirSync, rmSync } from "node:fs";
import path from "node:path";
import { freePort, invokeFromPage, launch, makeHome, removeHomeAndEngines } from "./harness.mjs";
import { startOffice, tempDir } from "../office/stand_in.mjs";
import { SYNCTHING, Syncthing } from "../../tools/office/syncthing.mjs";

export const commandCaller = (driver) => async (name, args) => {
  const answer = await invokeFromPage(driver, name, args);
  assert.equal(answer.ok, true, `${name}: ${JSON.stringify(answer.value)}`);
  return answer.value;
};

// Sets the engine up to sync `folder` with the office's file server; answers the server's identity.
export async function joinOffice(driver, office, folder) {
  const call = commandCaller(driver);
  await call("st_ensure_running");
  const myId = await call("st_my_id");
  await call("st_set_device_name", { name: "Portàtil" });
  const bearer = (await office.signIn()).accessToken.value;
  const identity = (await office.api("/devices/server-identity", { bearer })).json;
  await call("st_add_server_device", { deviceId: identity.deviceId, name: "Durnavel", addresses: identity.addresses });
  const claim = await office.api("/devices/claim", { method: "POST", bearer, body: { syncthingId: myId, name: "Portàtil" } });
  assert.equal(claim.status, 201);
  await call("st_upsert_folder", {
    folderId: identity.folderId,
    label: identity.folderLabel,
    path: folder,
    serverDeviceId: identity.deviceId,
  });
  return identity;
}

// The stand-in and the application in a home of their own; their removal goes onto `cleanups`. `officeArgs`
// go to the stand-in (["--port", OFFICE_PORT] where the page must reach it), `env` to the application.
export async function startOfficeAndApp(cleanups, officeArgs = [], env = {}) {
  const state = tempDir();
  const office = await startOffice({ state: state.path, args: officeArgs });
  cleanups.push(
    () => state.remove(),
    () => office.stop(),
  );
  const home = makeHome();
  Object.assign(home.env, env);
  // The window's end leaves its engine running (a later start adopts it): the test ends it.
  cleanups.push(() => removeHomeAndEngines(home));
  const app = await launch({ home });
  return { office, home, app };
}

// Keys for an engine at `home` whose device ID sorts before `before`: new keys are cheap, so they are made
// until one sorts there. Answers the device ID; the configuration is left for the first start to write.
function keysSortingBefore(home, before) {
  for (let tries = 0; tries < 5000; tries++) {
    rmSync(home, { recursive: true, force: true });
    const run = spawnSync(SYNCTHING, ["generate", `--home=${home}`, "--no-default-folder", "--skip-port-probing"], {
      encoding: "utf8",
    });
    const id = /Device ID: (\S+)/.exec(run.stdout + run.stderr)?.[1];
    assert.ok(id, `syncthing generate: ${run.stderr}`);
    if (id < before) {
      rmSync(path.join(home, "config.xml"));
      return id;
    }
  }
  throw new Error(`no device ID sorts before ${before}`);
}

// Another computer of the office, an engine of its own set up as the application sets one up (the server as
// its introducer, the claim, the folder), with a device ID that sorts before `before`. Answers the engine.
export async function otherComputer(office, bearer, { root, name, before }) {
  const home = path.join(root, "engine");
  const id = keysSortingBefore(home, before);
  const engine = new Syncthing({ home, guiPort: await freePort(), apiKey: randomBytes(16).toString("hex"), listenPort: await freePort() });
  await engine.start();
  assert.equal(engine.deviceId, id);
  const identity = (await office.api("/devices/server-identity", { bearer })).json;
  await engine.rest("PUT", `/rest/config/devices/${identity.deviceId}`, {
    deviceID: identity.deviceId,
    name: "Durnavel",
    addresses: identity.addresses,
    introducer: true,
  });
  const claim = await office.api("/devices/claim", { method: "POST", bearer, body: { syncthingId: id, name } });
  assert.equal(claim.status, 201, claim.text);
  const folder = path.join(root, "EMPRESES");
  mkdirSync(path.join(folder, ".stfolder"), { recursive: true });
  await engine.rest("PUT", `/rest/config/folders/${encodeURIComponent(identity.folderId)}`, {
    id: identity.folderId,
    label: identity.folderLabel,
    path: folder,
    type: "sendreceive",
    devices: [{ deviceID: id }, { deviceID: identity.deviceId }],
  });
  return engine;
}
