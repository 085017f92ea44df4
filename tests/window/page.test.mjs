// The page in the real window, light and dark: its stylesheet and platform marks, the sign-in screen and its
// failure line, a stored session that leads to the set-up, a stored set-up whose folder the real engine has
// (main screen) or lacks (back to set-up, record removed). Screenshots of each screen in both schemes.
import assert from "node:assert/strict";
import path from "node:path";
import { after, test } from "node:test";
import {
  By,
  Key,
  invokeFromPage,
  launch,
  makeHome,
  removeHomeAndEngines,
  rightClick,
  screenshot,
  shownPopups,
  sleep,
  waitFor,
  waitForAppExit,
} from "./harness.mjs";
import { reloadTo, screenOf, textOf } from "./page_driver.mjs";

const homes = [];
after(async () => {
  for (const home of homes) {
    await waitForAppExit(home).catch(() => {});
    removeHomeAndEngines(home);
  }
});

const TOKENS = JSON.stringify({
  accessToken: { token: "a", expiration: "2030-01-01T00:00:00Z" },
  refreshToken: { token: "r", expiration: "2030-02-01T00:00:00Z" },
});

// Stores a set-up record in the page's storage.
function storeRecord(driver, record) {
  return driver.executeScript("localStorage.setItem('durnavel-sync.setup', arguments[0])", JSON.stringify(record));
}

for (const scheme of ["light", "dark"]) {
  test(`the screens in the ${scheme} scheme`, async () => {
    const home = makeHome();
    homes.push(home);
    if (scheme === "dark") home.env.GTK_THEME = "Adwaita:dark";
    const app = await launch({ home });
    const { driver } = app;
    try {
      assert.deepEqual(await invokeFromPage(driver, "tokens_clear"), { ok: true, value: null });
      await reloadTo(driver, "login");

      const look = await driver.executeScript(`return {
        os: document.documentElement.dataset.os,
        effects: document.documentElement.dataset.effects,
        dark: matchMedia("(prefers-color-scheme: dark)").matches,
        fontSize: getComputedStyle(document.body).fontSize,
        surface: getComputedStyle(document.querySelector(".centered-frame")).backgroundColor,
        focused: document.activeElement?.type ?? null,
      }`);
      assert.deepEqual(
        { ...look, surface: undefined },
        { os: "linux", effects: "off", dark: scheme === "dark", fontSize: "13px", surface: undefined, focused: "email" },
      );
      assert.notEqual(look.surface, "rgba(0, 0, 0, 0)", "the frame is painted: the stylesheet applies");
      assert.equal(await textOf(driver, "h1"), "Durnavel Sync");
      await screenshot(driver, `page-login-${scheme}`);

      // A right-click (the X server's own pointer) shows no browser menu (its Reload would lose what was
      // typed); a text field keeps its editing menu.
      const centre = (selector) =>
        driver.executeScript(
          "const r = document.querySelector(arguments[0]).getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]",
          selector,
        );
      rightClick(driver, ...(await centre("h1")));
      await sleep(1_000);
      assert.equal(shownPopups(), 0, "no menu over the page");
      rightClick(driver, ...(await centre("input[type=email]")));
      await waitFor(() => shownPopups() > 0, 5_000, "the text field's menu");
      await driver.actions().sendKeys(Key.ESCAPE).perform();
      await waitFor(() => shownPopups() === 0, 5_000, "the menu to close");
      const emailField = await driver.findElement(By.css("input[type=email]"));

      // No service answers this build: the sign-in (typed, then Enter) fails with the screen's own text and
      // stays usable: the password field has the focus back, so Enter tries again at once.
      await emailField.sendKeys("anna@gestoria.cat");
      await driver.findElement(By.css("input[type=password]")).sendKeys("contrasenya", Key.ENTER);
      await waitFor(async () => (await textOf(driver, "[role=alert]")) !== null, 30_000, "the sign-in to fail");
      assert.equal(await textOf(driver, "[role=alert]"), "No s’ha pogut iniciar la sessió. Torna-ho a provar.");
      assert.equal(await driver.executeScript("return document.activeElement?.type ?? null"), "password");
      await screenshot(driver, `page-login-error-${scheme}`);

      // A stored session without a set-up record: the set-up screen.
      assert.deepEqual(await invokeFromPage(driver, "tokens_save", { json: TOKENS }), { ok: true, value: null });
      await reloadTo(driver, "setup");
      assert.equal(await textOf(driver, "h1"), "Et donem la benvinguda");
      await screenshot(driver, `page-setup-welcome-${scheme}`);
      await driver.executeScript("document.querySelector('.setup-panel .btn').click()");
      await waitFor(async () => (await textOf(driver, "h1")) === "Tria una carpeta", 5_000, "the pick panel");
      await screenshot(driver, `page-setup-pick-${scheme}`);

      // A record whose folder the engine has: the main screen, which stays.
      assert.deepEqual(await invokeFromPage(driver, "st_ensure_running"), { ok: true, value: null });
      const myId = (await invokeFromPage(driver, "st_my_id")).value;
      const folder = path.join(home.HOME, "Documents", "EMPRESES");
      const upsert = { folderId: "empreses", label: "EMPRESES", path: folder, serverDeviceId: myId };
      assert.deepEqual(await invokeFromPage(driver, "st_upsert_folder", upsert), { ok: true, value: null });
      const record = { folderId: "empreses", folderLabel: "EMPRESES", serverDeviceId: "SERVER", path: folder, deviceName: "portatil" };
      await storeRecord(driver, record);
      await reloadTo(driver, "main");
      await waitFor(async () => (await textOf(driver, ".sync-footer-word")) !== "Iniciant…", 20_000, "the overview");
      assert.equal(await screenOf(driver), "main");
      await screenshot(driver, `page-main-${scheme}`);

      // A record whose folder the engine lacks: back to the set-up, the record removed, the reason logged.
      await storeRecord(driver, { ...record, folderId: "gone" });
      // The main screen may be left before a poll sees it: the log line below shows that its check ran.
      await reloadTo(driver, "setup");
      // The record goes in an effect after the set-up screen is drawn, which a script may run before.
      await waitFor(
        async () => (await driver.executeScript("return localStorage.getItem('durnavel-sync.setup')")) === null,
        5_000,
        "the record to be removed",
      );
      await waitFor(() => home.log().includes("webview: syncthing has no folder gone; setting up again"), 5_000, "the log line");
    } finally {
      await invokeFromPage(driver, "tokens_clear").catch(() => {});
      await app.close();
    }
  });
}
