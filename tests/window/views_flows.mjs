// The views' flows in the real window against the office stand-in and two real engines: a file put into the
// office's file server reaches the client's waiting card; a selection made from the keyboard is moved and
// then deleted, on the server too; files dropped on the window are imported; the activity view loads more;
// the computer renamed; start at logon off and on; quitting from the settings ends the application with 0.
// Screenshots of the folder with the waiting card, the activity and the settings.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, afterEach, beforeEach, test } from "node:test";
import { createRequire } from "node:module";
import { fileURLToPath, pathToFileURL } from "node:url";
import { OFFICE_PORT, exitCodeWrapper, invokeFromPage, launch, makeHome, screenshot, sleep, waitFor, waitForAppExit } from "./harness.mjs";
import { clickButton, reloadTo, rowCenter, setUp, textOf, waitForText } from "./page_driver.mjs";
import { startOffice, tempDir } from "../office/stand_in.mjs";

const uiPackage = path.join(path.dirname(fileURLToPath(import.meta.url)), "..", "..", "ui", "package.json");
const { Key, Origin } = createRequire(uiPackage)("selenium-webdriver");

// The stand-in listens where the build under test was told the service is.
const CLIENT = "Fusteria Puig SL";

let office;
let officeState;
const cleanups = [];
// A fresh office for each run: the flows move and delete its files.
beforeEach(async () => {
  officeState = tempDir();
  office = await startOffice({ state: officeState.path, args: ["--port", OFFICE_PORT] });
});
afterEach(async () => {
  await office?.stop();
  officeState?.remove();
});
after(async () => {
  for (const cleanup of cleanups.reverse()) await cleanup();
});

const run = (driver, script, ...args) => driver.executeScript(script, ...args);
const clickNav = (driver, label) =>
  run(driver, "[...document.querySelectorAll('.nav-item')].find((b) => b.textContent.includes(arguments[0])).click()", label);
const rowNames = (driver, selector) =>
  run(driver, "return [...document.querySelectorAll(arguments[0])].map((r) => r.textContent)", selector);
async function control(route, method = "GET", body) {
  const answer = await office.control(route, { method, body });
  if (answer.status < 200 || answer.status > 299) throw new Error(`office ${method} ${route}: ${answer.status} ${answer.text}`);
  return answer.json ?? null;
}

async function openFolder(driver, folderPath, name) {
  await run(driver, "localStorage.setItem('durnavel-sync.view', arguments[0])", JSON.stringify({ kind: "folder", path: folderPath }));
  await reloadTo(driver, "main");
  await waitForText(driver, ".crumb-current", name);
}

// Registers the flows' test for one colour scheme. Each scheme runs in a file of its own: with a second
// office started in the same process after the first had stopped, the second run hung offline.
export function flowsTest(scheme) {
  test(`the views' flows against the office (${scheme})`, { timeout: 400_000 }, async () => {
    const home = makeHome();
    if (scheme === "dark") home.env.GTK_THEME = "Adwaita:dark";
    cleanups.push(() => home.remove());
    const { wrapper, codeFile } = exitCodeWrapper(home);
    const app = await launch({ home, binary: wrapper });
    const { driver } = app;
    const shot = async (name) => {
      await sleep(300);
      return screenshot(driver, `views-flows-${name}-${scheme}`);
    };
    try {
      const folder = await setUp(driver);
      const server = (await control("/engine")).folderPath;
      const onServer = (rel) => path.join(server, ...rel.split("/"));
      await waitFor(() => existsSync(path.join(folder, CLIENT, "Model 303 - 3T.txt")), 90_000, "the office's files");
      await openFolder(driver, `/${CLIENT}`, CLIENT);

      // A file put into the server's folder comes down and waits in the client's card to be sent.
      const arriving = `Factura ${scheme}.txt`;
      writeFileSync(onServer(`/${CLIENT}/${arriving}`), "factura\n");
      await waitFor(() => existsSync(path.join(folder, CLIENT, arriving)), 90_000, "the file to arrive");
      await waitFor(
        async () => (await rowNames(driver, ".batch-card .row-name")).includes(arriving),
        30_000,
        "the file in the waiting card",
      );
      assert.ok(!(await rowNames(driver, ".folder-list [data-select-key] .row-name")).includes(arriving), "not among the rows too");
      await shot("waiting");

      // A file of the listing moved into the sub-folder through the selection bar and the move dialog.
      const selectable = async () => run(driver, "return [...document.querySelectorAll('[data-select-key]')].map((r) => r.dataset.selectKey)");
      await waitFor(async () => (await selectable()).includes(`/${CLIENT}/Model 303 - 3T.txt`), 20_000, "the listing");
      const first = await rowCenter(driver, `/${CLIENT}/Model 303 - 3T.txt`);
      await driver.actions().move({ x: first.x, y: first.y, origin: Origin.VIEWPORT }).click().perform();
      assert.equal(await textOf(driver, ".selection-count"), "1 fitxer seleccionat");
      await clickButton(driver, "Mou a…");
      await waitFor(async () => (await rowNames(driver, ".move-row-name")).includes("Nòmines"), 10_000, "the move dialog's folders");
      await run(driver, "[...document.querySelectorAll('.move-row')].find((r) => r.textContent.includes('Nòmines')).click()");
      await waitFor(async () => (await rowNames(driver, ".move-crumb")).some((t) => t.includes("Nòmines")), 10_000, "inside Nòmines");
      await clickButton(driver, "Mou aquí");
      await waitForText(driver, ".message-line", "Fitxer mogut.");
      await waitFor(() => existsSync(onServer(`/${CLIENT}/Nòmines/Model 303 - 3T.txt`)), 60_000, "the move on the server");
      assert.ok(!existsSync(path.join(folder, CLIENT, "Model 303 - 3T.txt")));

      // Into the sub-folder with the keys; the moved file selected from the keyboard and deleted with Delete.
      // (Its other file still awaits its notice, so it shows in the card and not among the rows.)
      const moved = `/${CLIENT}/Nòmines/Model 303 - 3T.txt`;
      await run(driver, "document.querySelector('[role=listbox]').focus()");
      await driver.actions().sendKeys(Key.ESCAPE, Key.ARROW_DOWN, Key.ENTER).perform();
      await waitForText(driver, ".crumb-current", "Nòmines");
      await waitFor(async () => (await rowNames(driver, ".batch-card .row-name")).includes("Nòmina octubre.txt"), 20_000, "the card");
      assert.deepEqual(await selectable(), [moved]);
      await run(driver, "document.querySelector('[role=listbox]').focus()");
      await driver.actions().sendKeys(Key.ARROW_DOWN).perform();
      assert.equal(await textOf(driver, ".selection-count"), "1 fitxer seleccionat");
      await driver.actions().sendKeys(Key.DELETE).perform();
      await waitForText(driver, "[role=dialog] h2", "Vols eliminar «Model 303 - 3T.txt»?", 10_000);
      await run(driver, "[...document.querySelectorAll('[role=dialog] button')].find((b) => b.textContent === 'Elimina').click()");
      await waitForText(driver, ".message-line", "Fitxer eliminat.");
      await waitFor(() => !existsSync(onServer(moved)), 60_000, "the delete on the server");
      assert.ok(existsSync(onServer(`/${CLIENT}/Nòmines/Nòmina octubre.txt`)), "the other file stays");

      // Files dropped on the window are copied into the folder shown.
      const outside = path.join(home.root, "fora");
      mkdirSync(outside);
      const dropped = ["Rebut 1.pdf", "Rebut 2.pdf"].map((name) => {
        writeFileSync(path.join(outside, name), `${name}\n`);
        return pathToFileURL(path.join(outside, name)).href;
      });
      await invokeFromPage(driver, "automation:drop", { uris: dropped, x: 600, y: 300 });
      await waitForText(driver, ".message-line", "2 fitxers copiats a «Nòmines».");
      assert.deepEqual(readdirSync(path.join(folder, CLIENT, "Nòmines")).sort(), ["Nòmina octubre.txt", "Rebut 1.pdf", "Rebut 2.pdf"]);
      await waitFor(() => existsSync(onServer(`/${CLIENT}/Nòmines/Rebut 2.pdf`)), 60_000, "the copies on the server");
      assert.equal(readFileSync(path.join(outside, "Rebut 1.pdf"), "utf8"), "Rebut 1.pdf\n", "the originals stay");

      // The activity view shows a page of events and loads the next on request.
      const events = Array.from({ length: 130 }, (_, i) => ({
        action: "added",
        fileId: `file-extra-${scheme}-${i}`,
        filePath: `/${CLIENT}/Arxiu ${i}.txt`,
        fileName: `Arxiu ${i}.txt`,
        actorName: "Marta",
      }));
      await control("/file-events", "POST", events);
      await clickNav(driver, "Activitat");
      await waitFor(async () => (await run(driver, "return document.querySelectorAll('[data-view=recents] .row-name').length")) > 0, 20_000, "activity");
      await waitFor(async () => (await textOf(driver, ".load-more button")) === "Carrega’n més", 20_000, "the load-more button");
      const firstPage = await run(driver, "return document.querySelectorAll('[data-view=recents] .row-name').length");
      await shot("activity");
      await run(driver, "document.querySelector('.load-more button').click()");
      await waitFor(
        async () => (await run(driver, "return document.querySelectorAll('[data-view=recents] .row-name').length")) > firstPage,
        20_000,
        "more activity",
      );
      await waitFor(async () => (await textOf(driver, ".load-more button")) === null, 20_000, "the last page");

      // Settings: the computer renamed at the office and in the setup record, start at logon off then on,
      // then quit, which ends the application with 0.
      await clickNav(driver, "Configuració");
      await waitForText(driver, "[data-view=settings] .view-header-title", "Configuració");
      await shot("settings");
      await clickButton(driver, "Canvia");
      await run(
        driver,
        `const input = document.getElementById("device-name");
         Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, arguments[0]);
         input.dispatchEvent(new Event("input", { bubbles: true }));`,
        `  Despatx ${scheme}  `,
      );
      await run(driver, "[...document.querySelectorAll('.settings-editor-actions button')].at(-1).click()");
      await waitFor(() => run(driver, "return document.getElementById('device-name') === null"), 10_000, "the saved name");
      const myId = await invokeFromPage(driver, "st_my_id");
      assert.equal((await control("/devices")).find((d) => d.syncthingId === myId.value)?.name, `Despatx ${scheme}`);
      const record = JSON.parse(await run(driver, "return localStorage.getItem('durnavel-sync.setup')"));
      assert.equal(record.deviceName, `Despatx ${scheme}`);

      const autostart = path.join(home.XDG_CONFIG_HOME, "autostart");
      const autostartOn = () => existsSync(autostart) && readdirSync(autostart).length > 0;
      const SWITCH = '[role=switch][aria-label="Obre l’aplicació en iniciar sessió"]';
      // The switch turns only once its entry is written or removed: the next press waits for it to turn.
      const flipAutostart = async (on) => {
        await run(driver, "document.querySelector(arguments[0]).click()", SWITCH);
        await waitFor(async () => (await run(driver, "return document.querySelector(arguments[0]).getAttribute('aria-checked')", SWITCH)) === String(on), 10_000, `the switch ${on ? "on" : "off"}`);
        assert.equal(autostartOn(), on, "the entry agrees with the switch");
      };
      assert.ok(autostartOn(), "on after the set-up");
      await flipAutostart(false);
      await flipAutostart(true);

      // (The session stays: with its tokens cleared, the next office call would send the page to the
      // sign-in screen, under the quit dialog.)
      await run(driver, "[...document.querySelectorAll('[data-view=settings] button')].find((b) => b.textContent === 'Surt i atura la sincronització').click()");
      await waitForText(driver, "[role=dialog] h2", "Vols sortir de Durnavel Sync?", 10_000);
      // The application may be gone before the driver hears back from the script.
      await run(driver, "[...document.querySelectorAll('[role=dialog] button')].find((b) => b.textContent === 'Surt i atura la sincronització').click()").catch(() => undefined);
      await waitFor(() => existsSync(codeFile), 20_000, "the application to end");
      assert.equal(readFileSync(codeFile, "utf8").trim(), "0");
      await waitForAppExit(home);
    } finally {
      await app.close();
    }
  });
}
