// The main screen in the real window, signed in to the office stand-in with the real engine: the sidebar and
// its filter, the footer following pause and resume, the update banner, and the notify, move, delete and
// send-now flows checked on disk and in the stand-in's request log. Screenshots in light and dark.
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import path from "node:path";
import { after, test } from "node:test";
import { invokeFromPage, launch, makeHome, screenshot, waitFor } from "./harness.mjs";
import { DEMO, startOffice, tempDir } from "../office/stand_in.mjs";

// The port a build with the tests sends the page's service requests to.
const OFFICE_PORT = "8741";

const cleanups = [];
after(async () => {
  for (const cleanup of cleanups.reverse()) await cleanup();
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

async function waitForText(driver, selector, text, ms = 15_000) {
  await waitFor(async () => (await textOf(driver, selector)) === text, ms, `"${text}" in ${selector}`);
}

const requests = async (office) => (await office.control("/log")).json.map((e) => `${e.method} ${e.path}`);

async function signInAndSetUp(driver, office, home) {
  const call = async (name, args) => {
    const answer = await invokeFromPage(driver, name, args);
    assert.equal(answer.ok, true, `${name}: ${JSON.stringify(answer.value)}`);
    return answer.value;
  };
  await call("tokens_clear");
  await driver.executeScript("window.__beforeReload = true; location.reload()");
  await waitFor(async () => (await screenOf(driver)) === "login", 15_000, "the sign-in screen");
  await driver.executeScript(
    `const set = (el, v) => { Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(el, v);
       el.dispatchEvent(new Event("input", { bubbles: true })); };
     set(document.querySelector("input[type=email]"), arguments[0]);
     set(document.querySelector("input[type=password]"), arguments[1]);
     document.querySelector("button[type=submit]").click();`,
    DEMO.email,
    DEMO.password,
  );
  await waitFor(async () => (await screenOf(driver)) === "setup", 15_000, "the set-up screen after sign-in");

  // The device set-up's native part, with the stand-in's identity; the page's set-up screen has its own test.
  await call("st_ensure_running");
  const myId = await call("st_my_id");
  const bearer = (await office.signIn()).accessToken.value;
  const identity = (await office.api("/devices/server-identity", { bearer })).json;
  await call("st_add_server_device", { deviceId: identity.deviceId, name: "Durnavel", addresses: identity.addresses });
  await office.api("/devices/claim", { method: "POST", bearer, body: { syncthingId: myId, name: "Portàtil" } });
  const folder = path.join(home.root, "EMPRESES");
  await call("st_upsert_folder", {
    folderId: identity.folderId,
    label: identity.folderLabel,
    path: folder,
    serverDeviceId: identity.deviceId,
  });
  await waitFor(() => existsSync(path.join(folder, "Forn Sala", "Balanç de situació.txt")), 60_000, "the office's files");
  const record = {
    folderId: identity.folderId,
    folderLabel: identity.folderLabel,
    serverDeviceId: identity.deviceId,
    path: folder,
    deviceName: "Portàtil",
  };
  await driver.executeScript("localStorage.setItem('durnavel-sync.setup', arguments[0])", JSON.stringify(record));
  await driver.executeScript("localStorage.removeItem('durnavel-sync.view')");
  await driver.executeScript("window.__beforeReload = true; location.reload()");
  await waitFor(async () => (await screenOf(driver)) === "main", 15_000, "the main screen");
  return folder;
}

for (const scheme of ["light", "dark"]) {
  test(`the main screen and its flows (${scheme})`, { timeout: 240_000 }, async () => {
    const state = tempDir();
    const office = await startOffice({ state: state.path, args: ["--port", OFFICE_PORT] });
    const home = makeHome();
    if (scheme === "dark") home.env.GTK_THEME = "Adwaita:dark";
    const app = await launch({ home });
    const { driver } = app;
    cleanups.push(
      () => state.remove(),
      () => office.stop(),
      () => home.remove(),
    );
    try {
      const folder = await signInAndSetUp(driver, office, home);
      const shot = (name) => screenshot(driver, `main-${name}-${scheme}`);

      // The sidebar lists the client folders; the footer follows the engine.
      await waitFor(async () => (await textOf(driver, ".sidebar-clients"))?.includes("Taller Mas"), 20_000, "the clients");
      await waitFor(
        async () => (await textOf(driver, ".sync-footer-word")) === "Tot al dia",
        60_000,
        "the footer to say up to date",
      );
      await waitFor(async () => (await textOf(driver, ".placeholder-batch")) !== null, 10_000, "the waiting batch");
      await shot("recents");

      // The filter ignores case and accents.
      await driver.executeScript(
        `const input = document.querySelector(".sidebar-filter-input");
         Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, "FORN");
         input.dispatchEvent(new Event("input", { bubbles: true }));`,
      );
      assert.deepEqual(
        await driver.executeScript(
          "return [...document.querySelectorAll('.sidebar-clients .nav-item')].map((b) => b.textContent)",
        ),
        ["Forn Sala"],
      );
      await press(driver, "Forn Sala", ".sidebar");
      await waitFor(async () => (await textOf(driver, "[data-view=folder]"))?.includes("Avisa el client"), 15_000, "the file row");
      assert.equal(
        await driver.executeScript("return localStorage.getItem('durnavel-sync.view')"),
        JSON.stringify({ kind: "folder", path: "/Forn Sala" }),
      );
      await shot("folder");

      // Notify: the stand-in's two contacts, then the send.
      await press(driver, "Avisa el client");
      await waitFor(async () => (await textOf(driver, ".notify-recipients")) !== null, 10_000, "the recipients");
      assert.equal(await textOf(driver, ".notify-recipients"), "Jordi Salajordi@fornsala.testLaia Rocalaia@fornsala.test");
      await shot("notify");
      if (scheme === "light") {
        await press(driver, "Envia l’avís", ".modal-panel");
        await waitForText(driver, ".message-line", "Avís enviat a 2 persones.");
        assert.ok((await requests(office)).includes("POST /files/notify"));
      } else {
        await driver.executeScript("window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }))");
        await waitFor(async () => (await textOf(driver, "[role=dialog]")) === null, 5_000, "the dialog to close");
      }

      // Move: report first, then the file moves on disk.
      await press(driver, "Mou a…");
      await waitFor(async () => (await textOf(driver, ".move-note")) === "Ja són en aquesta carpeta.", 10_000, "the note");
      await press(driver, "EMPRESES", ".move-crumbs");
      await waitFor(async () => (await textOf(driver, ".move-box"))?.includes("Taller Mas"), 10_000, "the root's folders");
      await press(driver, "Taller Mas", ".move-box");
      await waitForText(driver, ".move-note", "Passaran a ser de Taller Mas: rebrà l’avís d’aquests documents.");
      await shot("move");
      const moved = path.join(folder, "Taller Mas", "Balanç de situació.txt");
      if (scheme === "light") {
        await office.control("/log", { method: "DELETE" });
        await press(driver, "Mou aquí", ".modal-panel");
        await waitForText(driver, ".message-line", "Fitxer mogut.");
        assert.ok(existsSync(moved), "moved on disk");
        assert.ok(!existsSync(path.join(folder, "Forn Sala", "Balanç de situació.txt")));
        assert.ok((await requests(office)).includes("POST /sync/moves"));
      } else {
        await press(driver, "Cancel·la", ".modal-panel");
      }

      // Delete: to the trash, after the confirmation.
      await press(driver, "Taller Mas", ".sidebar");
      await waitFor(async () => (await textOf(driver, "[data-view=folder]"))?.includes("Elimina"), 15_000, "a file row");
      await driver.executeScript(
        "[...document.querySelectorAll('[data-view=folder] li')].find((li) => li.dataset.path === '/Taller Mas/Contracte de lloguer.txt').querySelector('.btn-ghost:last-child').click()",
      );
      await waitForText(driver, ".modal-title", "Vols eliminar «Contracte de lloguer.txt»?");
      await shot("delete");
      const contract = path.join(folder, "Taller Mas", "Contracte de lloguer.txt");
      if (scheme === "light") {
        await press(driver, "Elimina", ".modal-panel");
        await waitForText(driver, ".message-line", "Fitxer eliminat.");
        assert.ok(!existsSync(contract), "gone from the folder");
        assert.ok(existsSync(path.join(home.XDG_DATA_HOME, "Trash", "files", "Contracte de lloguer.txt")), "in the trash");
      } else {
        await press(driver, "Cancel·la", ".modal-panel");
      }

      // Pause and resume from the footer, as the engine reports them.
      await press(driver, "", ".sync-footer");
      await waitForText(driver, ".sync-footer-word", "En pausa", 30_000);
      await shot("paused");
      await press(driver, "", ".sync-footer");
      await waitFor(async () => (await textOf(driver, ".sync-footer-word")) !== "En pausa", 30_000, "the resume");

      // The update banner, from the native event; its button asks for the install, which has nothing to install.
      await driver.executeScript(
        "window.dispatchEvent(new CustomEvent('durnavel:event', { detail: { event: 'update:ready', payload: null } }))",
      );
      await waitFor(async () => (await textOf(driver, ".update-banner")) !== null, 5_000, "the banner");
      assert.equal(await textOf(driver, ".update-banner-text"), "Hi ha una versió nova. S’instal·larà quan tanquis la finestra.");
      await shot("update-banner");
    } finally {
      await invokeFromPage(driver, "tokens_clear").catch(() => {});
      await app.close();
    }
  });
}
