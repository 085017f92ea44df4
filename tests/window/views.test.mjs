// The folder, activity and settings views in the real window with the real engine: keyboard, click and
// marquee selection over the rows, browsing into a folder and back with the keys, the ignore patterns
// saved and read back from the engine. Screenshots in light and dark.
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, test } from "node:test";
import { createRequire } from "node:module";
import { fileURLToPath } from "node:url";
import { invokeFromPage, launch, makeHome, screenshot, sleep, waitFor } from "./harness.mjs";
import { rowCenter } from "./page_driver.mjs";

// selenium-webdriver is installed with the page's packages.
const uiPackage = path.join(path.dirname(fileURLToPath(import.meta.url)), "..", "..", "ui", "package.json");
const { Key, Origin } = createRequire(uiPackage)("selenium-webdriver");

const cleanups = [];
after(async () => {
  for (const cleanup of cleanups.reverse()) await cleanup();
});

const TOKENS = JSON.stringify({
  accessToken: { token: "a", expiration: "2030-01-01T00:00:00Z" },
  refreshToken: { token: "r", expiration: "2030-02-01T00:00:00Z" },
});
const FILES = 40;

const run = (driver, script, ...args) => driver.executeScript(script, ...args);
const text = (driver, selector) =>
  run(driver, "return document.querySelector(arguments[0])?.textContent ?? null", selector);
const selectedKeys = (driver) =>
  run(driver, "return [...document.querySelectorAll('[aria-selected=true][data-select-key]')].map((r) => r.dataset.selectKey)");

async function call(driver, name, args) {
  const answer = await invokeFromPage(driver, name, args);
  assert.equal(answer.ok, true, `${name}: ${JSON.stringify(answer.value)}`);
  return answer.value;
}

// A companies folder with one client of many files and a sub-folder, shared by the engine with itself.
async function openClient(driver, home) {
  const folder = path.join(home.root, "EMPRESES");
  mkdirSync(path.join(folder, "Acme", "Rebuts"), { recursive: true });
  writeFileSync(path.join(folder, "Acme", "Rebuts", "Rebut gener.pdf"), "rebut\n");
  for (let i = 0; i < FILES; i++)
    writeFileSync(path.join(folder, "Acme", `Factura ${String(i).padStart(2, "0")}.pdf`), "factura\n");
  await call(driver, "tokens_save", { json: TOKENS });
  await call(driver, "st_ensure_running");
  const myId = await call(driver, "st_my_id");
  await call(driver, "st_upsert_folder", { folderId: "empreses", label: "EMPRESES", path: folder, serverDeviceId: myId });
  const record = { folderId: "empreses", folderLabel: "EMPRESES", serverDeviceId: myId, path: folder, deviceName: "portatil" };
  await run(driver, "localStorage.setItem('durnavel-sync.setup', arguments[0])", JSON.stringify(record));
  await run(driver, "localStorage.setItem('durnavel-sync.view', arguments[0])", JSON.stringify({ kind: "folder", path: "/Acme" }));
  await run(driver, "location.reload()");
  await waitFor(async () => (await text(driver, ".crumb-current")) === "Acme", 20_000, "the client folder");
  await waitFor(async () => (await text(driver, ".crumb-count")) === "41 elements", 20_000, "the listing");
}

for (const scheme of ["light", "dark"]) {
  test(`the views (${scheme})`, { timeout: 200_000 }, async () => {
    const home = makeHome();
    if (scheme === "dark") home.env.GTK_THEME = "Adwaita:dark";
    cleanups.push(() => home.remove());
    const app = await launch({ home });
    const { driver } = app;
    const shot = async (name) => {
      await sleep(250);
      return screenshot(driver, `views-${name}-${scheme}`);
    };
    try {
      await openClient(driver, home);
      await shot("folder");

      // A click, then Shift with the arrows, all from the real mouse and keyboard.
      const first = await rowCenter(driver, "/Acme/Factura 00.pdf");
      await driver.actions().move({ x: first.x, y: first.y, origin: Origin.VIEWPORT }).click().perform();
      await driver.actions().keyDown(Key.SHIFT).sendKeys(Key.ARROW_DOWN, Key.ARROW_DOWN).keyUp(Key.SHIFT).perform();
      assert.deepEqual(await selectedKeys(driver), ["/Acme/Factura 00.pdf", "/Acme/Factura 01.pdf", "/Acme/Factura 02.pdf"]);
      assert.equal(await text(driver, ".selection-count"), "3 fitxers seleccionats");
      await shot("selected");

      // Ctrl adds one row; a marquee from the fifth row down over three rows replaces the selection.
      const ninth = await rowCenter(driver, "/Acme/Factura 08.pdf");
      await driver.actions().keyDown(Key.CONTROL).move({ x: ninth.x, y: ninth.y, origin: Origin.VIEWPORT }).click().keyUp(Key.CONTROL).perform();
      assert.equal(await text(driver, ".selection-count"), "4 fitxers seleccionats");
      const fifth = await rowCenter(driver, "/Acme/Factura 04.pdf");
      await driver
        .actions()
        .move({ x: fifth.x, y: fifth.y, origin: Origin.VIEWPORT })
        .press()
        .move({ x: fifth.x + 40, y: fifth.y + 60, origin: Origin.VIEWPORT })
        .move({ x: fifth.x + 80, y: fifth.y + 100, origin: Origin.VIEWPORT })
        .perform();
      assert.notEqual(await text(driver, ".marquee"), null, "the marquee is drawn");
      await shot("marquee");
      await driver.actions().release().perform();
      assert.deepEqual(await selectedKeys(driver), ["/Acme/Factura 04.pdf", "/Acme/Factura 05.pdf", "/Acme/Factura 06.pdf"]);
      assert.equal(await text(driver, ".marquee"), null);

      // Into the sub-folder with the keys and back: folders come first, Enter opens, Backspace goes up; the
      // list that replaces the one left keeps the keys, with no click in between.
      await driver.actions().sendKeys(Key.ESCAPE, Key.ARROW_DOWN, Key.ENTER).perform();
      await waitFor(async () => (await text(driver, ".crumb-current")) === "Rebuts", 10_000, "the sub-folder");
      await waitFor(async () => (await text(driver, "[data-view=folder] .row-name")) === "Rebut gener.pdf", 10_000, "its file");
      await driver.actions().sendKeys(Key.BACK_SPACE).perform();
      await waitFor(async () => (await text(driver, ".crumb-current")) === "Acme", 10_000, "back in the client folder");
      await waitFor(async () => (await text(driver, ".crumb-count")) === "41 elements", 10_000, "its listing");
      // The same after opening the sub-folder with a double click of the real mouse.
      const rebuts = await rowCenter(driver, "/Acme/Rebuts");
      await driver.actions().move({ x: rebuts.x, y: rebuts.y, origin: Origin.VIEWPORT }).doubleClick().perform();
      await waitFor(async () => (await text(driver, ".crumb-current")) === "Rebuts", 10_000, "the sub-folder by double click");
      await driver.actions().sendKeys(Key.BACK_SPACE).perform();
      await waitFor(async () => (await text(driver, ".crumb-current")) === "Acme", 10_000, "back after the double click");

      // The ignore patterns go to the engine as typed lines, trimmed, and come back from it.
      await run(driver, "[...document.querySelectorAll('.nav-item')].find((b) => b.textContent === 'Configuració').click()");
      await waitFor(async () => (await text(driver, "[data-view=settings] .view-header-title")) === "Configuració", 10_000, "settings");
      await waitFor(async () => (await text(driver, ".settings-row-value")) !== null, 10_000, "the location");
      await shot("settings");
      await run(driver, "document.querySelector('.disclosure').click()");
      await waitFor(async () => run(driver, "return document.getElementById('ignores')?.disabled === false"), 15_000, "the patterns");
      await run(
        driver,
        `const area = document.getElementById("ignores");
         Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value").set.call(area, arguments[0]);
         area.dispatchEvent(new Event("input", { bubbles: true }));`,
        "*.tmp\r\n\r\n  ~$*  \n*.tmp",
      );
      await run(driver, "[...document.querySelectorAll('.settings-editor-actions button')].at(-1).click()");
      await waitFor(
        async () => JSON.stringify(await call(driver, "st_get_ignores", { folderId: "empreses" })) === JSON.stringify(["*.tmp", "~$*", "*.tmp"]),
        15_000,
        "the engine's patterns",
      );
      await run(driver, "document.querySelector('.settings-advanced').scrollIntoView({ block: 'end' })");
      await shot("settings-advanced");
    } finally {
      await invokeFromPage(driver, "tokens_clear").catch(() => {});
      await app.close();
    }
  });
}
