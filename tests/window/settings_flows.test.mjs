// The settings in the real window against the office stand-in and a real engine: setting the computer up
// again pauses the folder in the engine and forgets the set-up record but keeps the files, and the set-up on
// the same folder resumes it; signing out ends the session at the office and forgets the tokens; an ignore
// list the engine refuses changes nothing.
import assert from "node:assert/strict";
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { OFFICE_PORT, invokeFromPage, launch, makeHome, removeHomeAndEngines, screenshot, waitFor } from "./harness.mjs";
import { clickIn, setUp, waitForScreen, waitForText } from "./page_driver.mjs";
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

async function openSettings(driver) {
  await run(driver, "[...document.querySelectorAll('.nav-item')].find((b) => b.textContent.includes('Configuració')).click()");
  await waitForText(driver, "[data-view=settings] .view-header-title", "Configuració");
}

// Opens the settings, presses the row's button and confirms its dialog.
async function confirmFromSettings(driver, button, title, confirm) {
  await openSettings(driver);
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

// The engine writes a list before it reads it and stops the folder on a pattern it cannot read: the list it
// had is put back, the folder keeps syncing, and the message names the refused pattern.
test("an ignore list with a pattern the engine refuses changes nothing and names the pattern", { timeout: 280_000 }, async () => {
  const home = makeHome();
  const app = await launch({ home });
  const { driver } = app;
  try {
    const folder = await setUp(driver);
    const { folderId } = JSON.parse(await run(driver, "return localStorage.getItem('durnavel-sync.setup')"));
    const status = async () => (await invokeFromPage(driver, "st_folder_status", { folderId })).value?.state;
    await waitFor(async () => (await status()) === "idle", 60_000, "the folder idle");
    const area = "document.getElementById('ignores')";
    const typeIgnores = (text) =>
      run(
        driver,
        `const area = ${area};
         Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value").set.call(area, arguments[0]);
         area.dispatchEvent(new Event("input", { bubbles: true }));`,
        text,
      );

    await openSettings(driver);
    await clickIn(driver, "[data-view=settings]", "Opcions avançades");
    await waitFor(async () => (await run(driver, `return ${area}?.disabled === false`)) === true, 20_000, "the ignore editor");
    await typeIgnores("*.tmp");
    await clickIn(driver, ".settings-advanced", "Desa");
    await waitFor(
      async () => JSON.stringify((await invokeFromPage(driver, "st_get_ignores", { folderId })).value) === '["*.tmp"]',
      20_000,
      "the first list saved",
    );

    await typeIgnores("*.tmp\n[abc\n*.bak");
    await clickIn(driver, ".settings-advanced", "Desa");
    await waitForText(
      driver,
      ".message-line",
      "No s’ha desat la llista: el patró «[abc» no és vàlid. Es manté la llista anterior.",
      20_000,
    );
    // The refused line marked in the editor, as the user typed it.
    assert.equal(await run(driver, "return document.querySelector('.ignore-line-refused')?.textContent"), "[abc");
    assert.equal(await run(driver, "return document.getElementById('ignores-refused')?.textContent"), "El patró «[abc» de la línia 2 no és vàlid.");
    await run(driver, "document.querySelector('.settings-advanced').scrollIntoView({ block: 'end' })");
    await screenshot(driver, "settings-ignores-refused-light");
    assert.deepEqual((await invokeFromPage(driver, "st_get_ignores", { folderId })).value, ["*.tmp"], "the list it had");
    assert.equal(await run(driver, `return ${area}.value`), "*.tmp\n[abc\n*.bak", "the typed text stays to be mended");

    // The folder keeps syncing: a new file reaches the office, an ignored one does not.
    writeFileSync(path.join(folder, "Nou.txt"), "nou\n");
    writeFileSync(path.join(folder, "Esborrany.tmp"), "tmp\n");
    const server = (await office.control("/engine")).json.folderPath;
    await waitFor(async () => existsSync(path.join(server, "Nou.txt")), 60_000, "the new file at the office");
    assert.equal(existsSync(path.join(server, "Esborrany.tmp")), false);
    assert.notEqual(await status(), "error");
  } finally {
    await app.close();
    removeHomeAndEngines(home);
  }
});
