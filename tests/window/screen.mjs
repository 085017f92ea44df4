// Small steps on the page of the real window, shared by the tests of the main screen against the office's
// stand-in: read a text, press a button by its text, wait for a text, enter the main screen.
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import path from "node:path";
import { OFFICE_PORT, invokeFromPage, sleep, waitFor } from "./harness.mjs";
import { DEMO, startOffice, tempDir } from "../office/stand_in.mjs";

export const textOf = (driver, selector) =>
  driver.executeScript(`return document.querySelector(${JSON.stringify(selector)})?.textContent ?? null`);

export const screenOf = (driver) =>
  driver
    .executeScript("return window.__beforeReload ? null : document.querySelector('.app-root')?.dataset.screen ?? null")
    .catch(() => null);

// Clicks the first enabled button inside `within` (a selector) whose text or accessible name is `label`.
export async function press(driver, label, within = "body") {
  const found = await driver.executeScript(
    `const scope = document.querySelector(arguments[1]);
     const button = scope && [...scope.querySelectorAll("button")].find(
       (b) => (b.textContent === arguments[0] || b.ariaLabel === arguments[0]) && !b.disabled);
     if (button) button.click();
     return !!button;`,
    label,
    within,
  );
  assert.ok(found, `a button "${label}" in ${within}`);
}

export async function waitForText(driver, selector, text, ms = 15_000) {
  let last;
  await waitFor(
    async () => (last = await textOf(driver, selector)) === text,
    ms,
    `"${text}" in ${selector} (last seen: ${JSON.stringify(last)})`,
  );
}

// Signs in to the stand-in, stores the session, and sets this computer up as one of the office's devices,
// its engine sharing the companies folder with the office's file server; answers the folder's path once
// the office's files have arrived.
export async function enterMainWithOffice(driver, home, office) {
  const call = async (name, args) => {
    const answer = await invokeFromPage(driver, name, args);
    assert.equal(answer.ok, true, `${name}: ${JSON.stringify(answer.value)}`);
    return answer.value;
  };
  const session = await office.signIn();
  const bearer = session.accessToken.value;
  const stored = (key) => ({ token: session[key].value, expiration: session[key].expiresAt });
  await call("tokens_save", { json: JSON.stringify({ accessToken: stored("accessToken"), refreshToken: stored("refreshToken") }) });
  await call("st_ensure_running");
  const myId = await call("st_my_id");
  await call("st_set_device_name", { name: "portatil" });
  const identity = (await office.api("/devices/server-identity", { bearer })).json;
  await call("st_add_server_device", { deviceId: identity.deviceId, name: "Durnavel", addresses: identity.addresses });
  const claim = await office.api("/devices/claim", { method: "POST", bearer, body: { syncthingId: myId, name: "portatil" } });
  assert.equal(claim.status, 201);
  const folder = path.join(home.root, "EMPRESES");
  await call("st_upsert_folder", {
    folderId: identity.folderId,
    label: identity.folderLabel,
    path: folder,
    serverDeviceId: identity.deviceId,
  });
  await waitFor(
    () => existsSync(path.join(folder, "Taller Mas", "Contracte de lloguer.txt")),
    60_000,
    "the office's files to arrive",
  );
  const record = { folderId: identity.folderId, folderLabel: identity.folderLabel, serverDeviceId: identity.deviceId, path: folder, deviceName: "portatil" };
  await driver.executeScript("localStorage.setItem('durnavel-sync.setup', arguments[0])", JSON.stringify(record));
  await driver.executeScript("localStorage.removeItem('durnavel-sync.view')");
  await driver.executeScript("window.__beforeReload = true; location.reload()");
  await waitFor(async () => (await screenOf(driver)) === "main", 15_000, "the main screen");
  return { folder, bearer };
}

// The stand-in on the port the test build's page talks to, with the demo office's records.
export async function startStandIn(cleanups) {
  const state = tempDir();
  // Another run on this machine may hold the port a while: wait for it rather than fail.
  let office;
  for (let tries = 0; !office; tries++) {
    try {
      office = await startOffice({ state: state.path, args: ["--port", OFFICE_PORT] });
    } catch (error) {
      if (tries >= 20 || !String(error).includes("EADDRINUSE")) throw error;
      await sleep(2_000);
    }
  }
  cleanups.push(
    () => state.remove(),
    () => office.stop(),
  );
  const bearer = (await office.signIn(DEMO)).accessToken.value;
  const records = async (paths) =>
    (await office.api("/sync/status", { method: "POST", bearer, body: { paths } })).json.items;
  const log = async () => (await office.control("/log")).json;
  const waiting = async () => (await office.api("/sync/waiting", { bearer })).json.items;
  const script = (failure) => office.control("/failures", { method: "POST", body: { times: 1, ...failure } });
  // Files the user may notify by hand: their notice was never sent.
  const notNotified = async (paths) => {
    const now = await records(paths);
    const body = Object.fromEntries(
      paths.map((p) => [p, { ...now[p], notification: { state: "not_notified", backlog: false }, emails: [] }]),
    );
    assert.equal((await office.control("/files", { method: "POST", body })).status, 204);
  };
  return { office, records, log, waiting, script, notNotified };
}
