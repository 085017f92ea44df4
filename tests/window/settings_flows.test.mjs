// The account sequences of the settings in the real window against the office stand-in and a real engine:
// setting the computer up again pauses the folder in the engine and forgets the set-up record but keeps
// the files, and the set-up on the same folder resumes it; signing out ends the session at the office and forgets the tokens.
import assert from "node:assert/strict";
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { OFFICE_PORT, invokeFromPage, launch, makeHome, removeHomeAndEngines, waitFor } from "./harness.mjs";
import { setUp, waitForScreen, waitForText } from "./page_driver.mjs";
import { startOffice, tempDir } from "../office/stand_in.mjs";

// The stand-in listens where the build under test was told the service is.

let office;
let officeState;
before(async () => {
  officeState = tempDir();
  office = await startOffice({ state: officeState.path, args: ["--port", OFFICE_PORT] });
});
after(async () => {
  await office?.stop();
  officeState?.remove();
});

const run = (driver, script, ...args) => driver.executeScript(script, ...args);
const clickIn = (driver, scope, label) =>
  run(driver, `[...document.querySelectorAll(arguments[0] + " button")].find((b) => b.textContent === arguments[1]).click()`, scope, label);

// Opens the settings, presses the row's button and confirms its dialog.
async function confirmFromSettings(driver, button, title, confirm) {
  await run(driver, "[...document.querySelectorAll('.nav-item')].find((b) => b.textContent.includes('Configuració')).click()");
  await waitForText(driver, "[data-view=settings] .view-header-title", "Configuració");
  await clickIn(driver, "[data-view=settings]", button);
  await waitForText(driver, "[role=dialog] h2", title, 10_000);
  await clickIn(driver, "[role=dialog]", confirm);
}

test("setting the computer up again and signing out from the settings", { timeout: 280_000 }, async () => {
  const home = makeHome();
  const app = await launch({ home });
  const { driver } = app;
  try {
    // Set up again: the engine pauses the folder, the page forgets the record, the files stay.
    const folder = await setUp(driver);
    const setupRecord = () => run(driver, "return localStorage.getItem('durnavel-sync.setup')");
    const { folderId } = JSON.parse(await setupRecord());
    assert.equal((await invokeFromPage(driver, "st_folder_status", { folderId })).ok, true, "the engine has the folder");
    const kept = path.join(folder, "Nota.txt");
    writeFileSync(kept, "nota\n");

    await confirmFromSettings(driver, "Reconfigura", "Tornar a configurar aquest ordinador?", "Reconfigura");
    await waitForScreen(driver, "setup");
    assert.equal(await setupRecord(), null);
    // The engine keeps the folder with its index, paused until the set-up gives it its place again.
    const status = await invokeFromPage(driver, "st_folder_status", { folderId });
    assert.equal(status.ok && status.value.paused, true, `the folder while setting up again: ${JSON.stringify(status)}`);
    assert.equal(readFileSync(kept, "utf8"), "nota\n", "the files stay");
    assert.ok((await invokeFromPage(driver, "tokens_load")).value, "still signed in");

    // Set up on the same folder: it syncs again.
    await setUp(driver);
    const resumed = await invokeFromPage(driver, "st_folder_status", { folderId });
    assert.equal(resumed.ok && resumed.value.paused, false, `the folder after the set-up: ${JSON.stringify(resumed)}`);

    // Sign out: the office hears it, the tokens are gone and the sign-in screen follows.
    await office.control("/log", { method: "DELETE" });
    await confirmFromSettings(driver, "Tanca la sessió", "Tancar la sessió?", "Tanca la sessió");
    await waitForScreen(driver, "login");
    assert.deepEqual(await invokeFromPage(driver, "tokens_load"), { ok: true, value: null });
    await waitFor(
      async () => (await office.control("/log")).json.some((r) => r.endpoint === "DELETE /auth/logout" && r.status === 204),
      10_000,
      "the sign-out at the office",
    );
    assert.ok(existsSync(folder), "signing out leaves the folder");
  } finally {
    await app.close();
    removeHomeAndEngines(home);
  }
});
