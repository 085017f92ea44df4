// Sign-in and device set-up in the real window against the office stand-in and two real engines: the
// sign-in texts for a wrong password and a suspended account, a session that expires during the set-up, the
// set-up to done with the device claimed and the folder shared, start at logon on, a file from the office's
// file server arriving in the chosen folder, and a restart that goes straight to the main screen.
import assert from "node:assert/strict";
import { existsSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { OFFICE_PORT, invokeFromPage, launch, makeHome, screenshot, waitFor, waitForAppExit } from "./harness.mjs";
import { clickButton, signIn, stateOf, textOf, waitForScreen, waitForText } from "./page_driver.mjs";
import { DEMO, SUSPENDED, startOffice, tempDir } from "../office/stand_in.mjs";

let office;
let officeState;
const homes = [];

async function control(method, route, body) {
  const answer = await office.control(route, { method, body });
  if (answer.status < 200 || answer.status > 299) throw new Error(`office ${method} ${route}: ${answer.status} ${answer.text}`);
  return answer.json ?? null;
}

before(async () => {
  officeState = tempDir();
  office = await startOffice({ state: officeState.path, args: ["--port", OFFICE_PORT] });
});

after(async () => {
  await office?.stop();
  officeState?.remove();
  homes.forEach((h) => h.remove());
});

test("sign-in, set-up to done, a file from the office arrives, and a restart goes to the main screen", async () => {
  const active = DEMO;
  const suspended = SUSPENDED;
  const home = makeHome();
  homes.push(home);

  let app = await launch({ home });
  try {
    const { driver } = app;
    await invokeFromPage(driver, "tokens_clear");
    await driver.executeScript("window.__beforeReload = true; location.reload()");
    await waitForScreen(driver, "login");

    await signIn(driver, active.email, "not the password");
    await waitForText(driver, "[role=alert]", "Correu o contrasenya incorrectes.");
    await signIn(driver, suspended.email, suspended.password);
    await waitForText(driver, "[role=alert]", "El teu compte està suspès. Contacta amb l’administrador de Durnavel.");
    await screenshot(driver, "office-login-suspended");

    // A session that expires before the set-up's service calls ends on the sign-in screen.
    await signIn(driver, active.email, active.password);
    await waitForScreen(driver, "setup");
    await control("POST", "/tokens/expire", { kind: "all" });
    await clickButton(driver, "Comença");
    await waitFor(async () => (await textOf(driver, ".folder-button-path"))?.endsWith("EMPRESES"), 10_000, "the default folder");
    await clickButton(driver, "Següent");
    await waitForScreen(driver, "login");

    await signIn(driver, active.email, active.password);
    await waitForScreen(driver, "setup");
    await clickButton(driver, "Comença");
    await waitFor(async () => (await textOf(driver, ".folder-button-path"))?.endsWith("EMPRESES"), 10_000, "the default folder");
    const folder = await textOf(driver, ".folder-button-path");
    await screenshot(driver, "office-setup-pick");
    await clickButton(driver, "Següent");
    await waitForText(driver, "h1", "Ja està tot a punt!", 90_000);
    await screenshot(driver, "office-setup-done");

    // The device is claimed for the account and the folder is shared with the office's file server.
    const myId = (await invokeFromPage(driver, "st_my_id")).value;
    const devices = await control("GET", "/devices");
    assert.ok(devices.some((d) => d.syncthingId === myId), "the office knows this computer");
    const record = JSON.parse(await driver.executeScript("return localStorage.getItem('durnavel-sync.setup')"));
    const engine = await control("GET", "/engine");
    assert.deepEqual(record, {
      folderId: engine.folderId,
      folderLabel: "EMPRESES",
      serverDeviceId: engine.deviceId,
      path: folder,
      deviceName: record.deviceName,
    });
    const autostart = path.join(home.XDG_CONFIG_HOME, "autostart");
    assert.ok(existsSync(autostart) && readdirSync(autostart).length > 0, "start at logon is on");

    await clickButton(driver, "Obre Durnavel Sync");
    await waitForScreen(driver, "main");

    // A file put into the office's folder arrives in the chosen folder.
    writeFileSync(path.join(engine.folderPath, "benvinguda.txt"), "Hola des de la gestoria\n");
    await waitFor(() => existsSync(path.join(folder, "benvinguda.txt")), 90_000, "the office's file to arrive");
    assert.equal(readFileSync(path.join(folder, "benvinguda.txt"), "utf8"), "Hola des de la gestoria\n");
    await waitFor(async () => (await stateOf(driver)) === "upToDate", 60_000, "the sync state to be up to date");
    await screenshot(driver, "office-main");
  } finally {
    await app.close();
  }
  await waitForAppExit(home);

  app = await launch({ home });
  try {
    await waitForScreen(app.driver, "main");
    await invokeFromPage(app.driver, "tokens_clear");
  } finally {
    await app.close();
  }
  await waitForAppExit(home);
});
