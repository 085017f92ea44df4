// A location change whose move stops part-way, in the real window against the application's engine and
// the office's stand-in: everything goes back, the folder runs on as it ran, the focus stays in the dialog,
// and the notice saying why, in Catalan, stays past the message line's seconds until the user closes it.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { afterEach, test } from "node:test";
import { Key, OFFICE_PORT, invokeFromPage, screenshot, sleep, waitFor, xWindowState } from "./harness.mjs";
import { commandCaller, startOfficeAndApp } from "./office_device.mjs";
import { clickIn, setUp, waitForText } from "./page_driver.mjs";

// Each test's stand-in listens on the port the page was built for: it ends with its test.
const cleanups = [];
afterEach(async () => {
  for (const cleanup of cleanups.splice(0).reverse()) await cleanup();
});

const run = (driver, script, ...args) => driver.executeScript(script, ...args);

const listTree = (root) =>
  readdirSync(root, { recursive: true, withFileTypes: true })
    .filter((entry) => entry.isFile() && !entry.parentPath.includes(".stfolder") && !entry.name.startsWith(".st"))
    .map((entry) => path.relative(root, path.join(entry.parentPath, entry.name)))
    .sort();

// A file nothing may move (made immutable) stops the move part-way. In light and dark, for the notice's colours.
for (const scheme of ["light", "dark"]) {
  test(`a move that stops part-way puts everything back, runs on, and keeps its notice until it is closed from the keyboard (${scheme})`, { timeout: 240_000 }, async (t) => {
    const env = scheme === "dark" ? { GTK_THEME: "Adwaita:dark" } : {};
    const { office, home, app } = await startOfficeAndApp(cleanups, ["--port", OFFICE_PORT], env);
    const { driver } = app;
    const stuck = [];
    try {
      const call = commandCaller(driver);
      const folder = await setUp(driver);
      const { folderId } = JSON.parse(await run(driver, "return localStorage.getItem('durnavel-sync.setup')"));
      // Every office file here and the folder idle, so that the move carries some before it stops and no
      // download is still in flight when the tree is taken.
      const serverFiles = listTree((await office.control("/engine")).json.folderPath);
      assert.ok(serverFiles.length > 0, "the office has files");
      await waitFor(async () => JSON.stringify(listTree(folder)) === JSON.stringify(serverFiles), 90_000, "every office file here");
      await waitFor(async () => (await call("st_folder_status", { folderId })).state === "idle", 30_000, "idle");
      const last = path.join(folder, "zz-fixat.txt");
      writeFileSync(last, "fixat\n");
      try {
        execFileSync("chattr", ["+i", last], { stdio: "ignore" });
        stuck.push(last);
      } catch {
        t.skip("no immutable files here (chattr needs ext4 and CAP_LINUX_IMMUTABLE)");
        return;
      }
      const before = listTree(folder);

      await run(driver, "[...document.querySelectorAll('.nav-item')].find((b) => b.textContent.includes('Configuració')).click()");
      await clickIn(driver, "[data-view=settings]", "Opcions avançades");
      await clickIn(driver, ".settings-advanced", "Canvia");
      await waitFor(() => xWindowState("Tria la nova ubicació de la carpeta").exists, 10_000, "the picker");
      const moved = path.join(home.root, "NOU");
      assert.deepEqual(await invokeFromPage(driver, "automation:answer_dialog", { paths: [moved] }), { ok: true, value: null });
      await waitForText(driver, "[role=dialog] .confirm-path", moved, 10_000);
      await clickIn(driver, "[role=dialog]", "Desa");
      const notice = () => run(driver, "return document.querySelector('.move-stopped-notice .move-stopped-text')?.textContent ?? null");
      await waitFor(async () => (await notice()) !== null, 60_000, "the notice");
      const told = await notice();
      assert.equal(
        told,
        "No s’han pogut moure els fitxers a la nova ubicació (no hi ha permís per escriure-hi o per treure’ls). Tots continuen a la ubicació actual.",
        "the cause in Catalan, the system's words only in the log",
      );
      // The dialog stays open with the focus inside it: the next Tab never lands on the settings behind it.
      await waitFor(
        async () => run(driver, "return !!document.querySelector('[role=dialog]')?.contains(document.activeElement)"),
        5_000,
        "the focus back in the dialog",
      );
      await screenshot(driver, `location-move-stopped-dialog-${scheme}`);
      await clickIn(driver, "[role=dialog]", "Cancel·la");

      // Past the message line's five seconds, the notice is still there, and the folder runs as it ran.
      await sleep(6_000);
      assert.equal(await notice(), told);
      assert.equal((await call("st_folder_status", { folderId })).paused, false, "it ran before: it runs on");
      assert.notEqual(await run(driver, "return document.querySelector('.sync-footer-word')?.textContent"), "En pausa");
      assert.deepEqual(listTree(folder), before, "every file back at the old place");
      await screenshot(driver, `location-move-stopped-notice-${scheme}`);

      // Closed from the keyboard: the close control takes the focus, and Enter closes it.
      await run(driver, "[...document.querySelectorAll('.move-stopped-notice button')].find((b) => b.textContent === 'Tanca').focus()");
      assert.equal(await run(driver, "return document.activeElement?.textContent"), "Tanca");
      await driver.actions().sendKeys(Key.ENTER).perform();
      await waitFor(async () => (await notice()) === null, 5_000, "the notice closed");
    } finally {
      for (const file of stuck) execFileSync("chattr", ["-i", file]);
      await app.close();
    }
  });
}
