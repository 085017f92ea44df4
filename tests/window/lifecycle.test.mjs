// The main window's lifecycle in the real application: the page's ui_ready shows it, closing hides it, a
// second start shows it again unless it carries --minimized; session tokens survive a restart through the
// real keyring; the page hears window:visibility.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { after, test } from "node:test";
import { invokeFromPage, launch, makeHome, screenshot, sleep, start, waitFor, waitForAppExit, xWindowState } from "./harness.mjs";

const TITLE = "Durnavel Sync";
const closeScript = path.join(path.dirname(fileURLToPath(import.meta.url)), "x11_close.py");
const homes = [];
after(() => homes.forEach((h) => h.remove()));

const mapped = () => xWindowState(TITLE).mapped;
const closeWindow = () => execFileSync("python3", [closeScript, TITLE]);

test("ui_ready shows the window, close hides it, a second start shows it unless --minimized", async () => {
  const home = makeHome();
  homes.push(home);
  const app = start(home);
  try {
    await waitFor(mapped, 15_000, "the page's ui_ready to show the window");
    assert.match(home.log(), /\[durnavel_sync_lib\]\[INFO\] launch: Manual\n/);

    closeWindow();
    await waitFor(() => !mapped(), 5_000, "the close to hide the window");
    assert.equal(app.child.exitCode, null, "closing only hides: the application keeps running");

    const minimized = start(home, ["--minimized"]);
    assert.equal((await minimized.exited).code, 0);
    await sleep(700);
    assert.equal(mapped(), false, "a second start with --minimized leaves the window hidden");

    const plain = start(home);
    assert.equal((await plain.exited).code, 0);
    await waitFor(mapped, 5_000, "a second start to show the window");
  } finally {
    app.child.kill("SIGTERM");
  }
  assert.equal((await app.exited).code, 0);
  assert.ok(existsSync(path.join(home.appData, ".window-state.json")), "the geometry is saved at exit");
  assert.ok(home.log().length > 0, "the log is under the state folder");
  assert.equal(existsSync(path.join(home.appData, "logs")), false, "no log folder inside the data folder");
  const socket = path.join(home.XDG_RUNTIME_DIR, "com.durnavel.sync", "instance.sock");
  assert.equal(existsSync(socket), false, "the orderly exit removes the single-instance socket");
});

test("a start at logon stays hidden", async () => {
  const home = makeHome();
  homes.push(home);
  const app = start(home, ["--minimized"]);
  try {
    await waitFor(() => /launch: Autostart/.test(home.log()), 15_000, "start-up");
    await sleep(3_500);  // past the page's ready call and any watchdog
    assert.equal(xWindowState(TITLE).exists, true);
    assert.equal(mapped(), false);
  } finally {
    app.child.kill("SIGTERM");
    await app.exited;
  }
});

test("the page hears window:visibility, and session tokens survive a restart through the keyring", async () => {
  const home = makeHome();
  homes.push(home);
  const tokens = JSON.stringify({ accessToken: { token: "a", expiration: "2030-01-01T00:00:00Z" }, refreshToken: { token: "r", expiration: "2030-02-01T00:00:00Z" } });

  let app = await launch({ home });
  try {
    const { driver } = app;
    await waitFor(async () => (await driver.executeScript("return document.querySelector('[data-visible]')?.dataset.visible")) === "true", 10_000, "window:visibility to reach the page");
    assert.deepEqual(await invokeFromPage(driver, "window_visible"), { ok: true, value: true });
    assert.deepEqual(await invokeFromPage(driver, "tokens_clear"), { ok: true, value: null });
    assert.deepEqual(await invokeFromPage(driver, "tokens_load"), { ok: true, value: null });
    assert.deepEqual(await invokeFromPage(driver, "tokens_save", { json: tokens }), { ok: true, value: null });
    assert.deepEqual(await invokeFromPage(driver, "set_ui_busy", {}), {
      ok: false,
      value: "invalid args `busy` for command `set_ui_busy`: command set_ui_busy missing required key busy",
    });
    await screenshot(driver, "lifecycle-shown");
  } finally {
    await app.close();
  }
  await waitForAppExit(home);

  app = await launch({ home });
  try {
    assert.deepEqual(await invokeFromPage(app.driver, "tokens_load"), { ok: true, value: tokens });
    assert.deepEqual(await invokeFromPage(app.driver, "tokens_clear"), { ok: true, value: null });
  } finally {
    await app.close();
  }
});
