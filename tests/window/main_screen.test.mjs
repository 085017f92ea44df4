// The main screen in the real window with the real engine: the sidebar and its filter, the footer following
// pause and resume, the update banner, the move dialog (whose report the service must accept before any file
// moves) and the delete flow checked on disk. Screenshots in light and dark.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, test } from "node:test";
import { By, invokeFromPage, launch, makeHome, screenshot, sleep, waitFor } from "./harness.mjs";

const cleanups = [];
after(async () => {
  for (const cleanup of cleanups.reverse()) await cleanup();
});

const TOKENS = JSON.stringify({
  accessToken: { token: "a", expiration: "2030-01-01T00:00:00Z" },
  refreshToken: { token: "r", expiration: "2030-02-01T00:00:00Z" },
});

const textOf = (driver, selector) =>
  driver.executeScript(`return document.querySelector(${JSON.stringify(selector)})?.textContent ?? null`);
const screenOf = (driver) =>
  driver
    .executeScript("return window.__beforeReload ? null : document.querySelector('.app-root')?.dataset.screen ?? null")
    .catch(() => null);

// Clicks the button whose text is `text`, inside `within` (a selector) when given.
async function press(driver, text, within = "body") {
  const found = await driver.executeScript(
    `const scope = document.querySelector(arguments[1]);
     const button = scope && [...scope.querySelectorAll("button")].find((b) => b.textContent === arguments[0] && !b.disabled);
     if (button) button.click();
     return !!button;`,
    text,
    within,
  );
  assert.ok(found, `a button "${text}" in ${within}`);
}

// Clicks the list row of a folder-relative path, which selects it.
async function selectRow(driver, key) {
  const found = await driver.executeScript(
    `const row = [...document.querySelectorAll("[data-select-key]")].find((r) => r.dataset.selectKey === arguments[0]);
     if (row) row.click();
     return !!row;`,
    key,
  );
  assert.ok(found, `a row for ${key}`);
}

async function waitForText(driver, selector, text, ms = 15_000) {
  await waitFor(async () => (await textOf(driver, selector)) === text, ms, `"${text}" in ${selector}`);
}

// A stored session and set-up record over a companies folder that the engine shares with itself.
async function enterMain(driver, home) {
  const call = async (name, args) => {
    const answer = await invokeFromPage(driver, name, args);
    assert.equal(answer.ok, true, `${name}: ${JSON.stringify(answer.value)}`);
    return answer.value;
  };
  const folder = path.join(home.root, "EMPRESES");
  for (const [file, text] of [
    ["Forn Sala/Balanç de situació.txt", "Balanç\n"],
    ["Àvila 2024/Factura 1.txt", "Factura\n"],
    ["Col·legi Sant Pau/Rebuts/Rebut.txt", "Rebut\n"],
    ["Taller Mas/Contracte de lloguer.txt", "Contracte\n"],
  ]) {
    mkdirSync(path.dirname(path.join(folder, file)), { recursive: true });
    writeFileSync(path.join(folder, file), text);
  }
  await call("tokens_save", { json: TOKENS });
  await call("st_ensure_running");
  const myId = await call("st_my_id");
  await call("st_upsert_folder", { folderId: "empreses", label: "EMPRESES", path: folder, serverDeviceId: myId });
  const record = { folderId: "empreses", folderLabel: "EMPRESES", serverDeviceId: myId, path: folder, deviceName: "portatil" };
  await driver.executeScript("localStorage.setItem('durnavel-sync.setup', arguments[0])", JSON.stringify(record));
  await driver.executeScript("localStorage.removeItem('durnavel-sync.view')");
  await driver.executeScript("window.__beforeReload = true; location.reload()");
  await waitFor(async () => (await screenOf(driver)) === "main", 15_000, "the main screen");
  return folder;
}

for (const scheme of ["light", "dark"]) {
  test(`the main screen and its flows (${scheme})`, { timeout: 180_000 }, async () => {
    const home = makeHome();
    if (scheme === "dark") home.env.GTK_THEME = "Adwaita:dark";
    cleanups.push(() => home.remove());
    const app = await launch({ home });
    const { driver } = app;
    try {
      const folder = await enterMain(driver, home);
      // A moment for the last change to reach the screen: the first frame after it can be an old one.
      const shot = async (name) => {
        await sleep(250);
        return screenshot(driver, `main-${name}-${scheme}`);
      };

      // The sidebar lists the client folders in Catalan order; the footer follows the engine.
      const clients = () =>
        driver.executeScript("return [...document.querySelectorAll('.sidebar-clients .nav-item')].map((b) => b.textContent)");
      await waitFor(async () => (await clients()).length === 4, 20_000, "the clients");
      assert.deepEqual(await clients(), ["Àvila 2024", "Col·legi Sant Pau", "Forn Sala", "Taller Mas"]);
      // The folder has no peer but this computer: the engine reports it offline once it has started.
      await waitFor(async () => (await textOf(driver, ".sync-footer-word")) === "Sense connexió", 60_000, "the footer to say offline");
      assert.equal(await textOf(driver, ".sync-footer-line"), "Els canvis s’enviaran quan tornis a tenir connexió.");
      assert.equal(await textOf(driver, "[data-view=recents] .view-header-title"), "Activitat");
      await shot("recents");

      // The filter ignores case and accents, but not the middle dot.
      const filter = (text) =>
        driver.executeScript(
          `const input = document.querySelector(".sidebar-filter-input");
           Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, arguments[0]);
           input.dispatchEvent(new Event("input", { bubbles: true }));`,
          text,
        );
      await filter("ÀVILA");
      assert.deepEqual(await clients(), ["Àvila 2024"]);
      await filter("l.l");
      assert.deepEqual(await clients(), []);
      assert.equal(await textOf(driver, ".sidebar-note"), "Cap client coincideix.");
      await shot("filter-none");
      await filter("");

      await press(driver, "Forn Sala", ".sidebar");
      await waitFor(async () => (await textOf(driver, "[data-view=folder]"))?.includes("Balanç"), 15_000, "the file row");
      assert.equal(
        await driver.executeScript("return localStorage.getItem('durnavel-sync.view')"),
        JSON.stringify({ kind: "folder", path: "/Forn Sala" }),
      );
      await shot("folder");

      // Move: the dialog browses folders only; without the service's acceptance of the report nothing moves.
      await selectRow(driver, "/Forn Sala/Balanç de situació.txt");
      await press(driver, "Mou a…", ".selection-bar");
      await waitForText(driver, ".move-note", "Ja és en aquesta carpeta.");
      await press(driver, "EMPRESES", ".move-crumbs");
      await waitFor(async () => (await textOf(driver, ".move-box"))?.includes("Taller Mas"), 10_000, "the root's folders");
      await press(driver, "Col·legi Sant Pau", ".move-box");
      await waitFor(async () => (await textOf(driver, ".move-box"))?.includes("Rebuts"), 10_000, "the sub-folder");
      await press(driver, "Rebuts", ".move-box");
      await waitForText(driver, ".move-note", "Passarà a ser de Col·legi Sant Pau: rebrà l’avís d’aquest document.");
      await shot("move");
      await press(driver, "Mou aquí", ".modal-panel");
      await waitForText(driver, ".message-line", "No s’han pogut moure. No s’ha canviat res.");
      assert.ok(existsSync(path.join(folder, "Forn Sala", "Balanç de situació.txt")), "still in its folder");
      assert.equal(await textOf(driver, ".move-crumb[data-last=true]"), "Rebuts", "the dialog stays on its folder");
      await driver.executeScript("window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }))");
      await waitFor(async () => (await textOf(driver, "[role=dialog]")) === null, 5_000, "the dialog to close");

      // Delete: to the trash, after the confirmation.
      await press(driver, "Taller Mas", ".sidebar");
      await waitFor(async () => (await textOf(driver, "[data-view=folder]"))?.includes("Contracte"), 15_000, "a file row");
      await selectRow(driver, "/Taller Mas/Contracte de lloguer.txt");
      await press(driver, "Elimina", ".selection-bar");
      await waitForText(driver, ".modal-title", "Vols eliminar «Contracte de lloguer.txt»?");
      await shot("delete");
      await press(driver, "Elimina", ".modal-panel");
      await waitForText(driver, ".message-line", "Fitxer eliminat.");
      assert.ok(!existsSync(path.join(folder, "Taller Mas", "Contracte de lloguer.txt")), "gone from the folder");
      assert.ok(existsSync(path.join(home.XDG_DATA_HOME, "Trash", "files", "Contracte de lloguer.txt")), "in the trash");
      await shot("deleted");

      // Pause and resume from the footer with the pointer, as the engine reports them. The tooltip over the
      // button follows its label while the pointer stays on it.
      const tooltip = () =>
        driver.executeScript("return getComputedStyle(document.querySelector('.sync-footer-toggle'), '::after').content");
      await driver.actions().move({ origin: await driver.findElement(By.css(".sync-footer-toggle")) }).click().perform();
      await waitForText(driver, ".sync-footer-word", "En pausa", 30_000);
      assert.equal(await driver.executeScript("return document.querySelector('.sync-footer-toggle').ariaLabel"), "Reprèn");
      await waitFor(async () => (await tooltip()) === '"Reprèn"', 5_000, "the resume tooltip");
      await shot("paused");
      await driver.actions().click().perform();
      await waitFor(async () => (await textOf(driver, ".sync-footer-word")) !== "En pausa", 30_000, "the resume");
      await waitFor(async () => (await tooltip()) === '"Posa en pausa"', 5_000, "the pause tooltip");

      // The update banner, from the native event; its button asks for an install there is none of: it stays.
      await driver.executeScript(
        "window.dispatchEvent(new CustomEvent('durnavel:event', { detail: { event: 'update:ready', payload: null } }))",
      );
      await waitFor(async () => (await textOf(driver, ".update-banner")) !== null, 5_000, "the banner");
      assert.equal(await textOf(driver, ".update-banner-text"), "Hi ha una versió nova. S’instal·larà quan tanquis la finestra.");
      await press(driver, "Reinicia ara", ".update-banner");
      await shot("update-banner");
      assert.notEqual(await textOf(driver, ".update-banner"), null);
    } finally {
      await invokeFromPage(driver, "tokens_clear").catch(() => {});
      await app.close();
    }
  });
}
