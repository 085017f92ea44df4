// The real application under Xvfb: start, page under its policy, command channel, events, quit, and the
// single-instance hand-over between two real processes, and a start that finds no display or loses it.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import path from "node:path";
import { after, test } from "node:test";
import { invokeFromPage, launch, makeHome, privateDisplay, screenshot, start, waitFor, xWindowState } from "./harness.mjs";

const homes = [];
after(() => homes.forEach((h) => h.remove()));

test("the page loads from the embedded assets under its policy and the command channel answers", async () => {
  const home = makeHome();
  homes.push(home);
  const app = await launch({ home });
  try {
    const { driver } = app;
    const url = await driver.getCurrentUrl();
    assert.equal(url, "durnavel://app/index.html");
    // The page's own script rendered a screen. Which one depends on the session the run's keyring holds,
    // which other tests of the same session may have left there.
    await waitFor(async () => (await driver.executeScript("return document.querySelector('.app-root')?.dataset.screen ?? null")) !== null, 10_000, "the page's script to render");

    // An inline script is refused by the policy; the page's own script ran (it rendered a screen).
    const inlineRan = await driver.executeScript(`
      const s = document.createElement("script");
      s.textContent = "window.__inlineRan = true";
      document.body.appendChild(s);
      return window.__inlineRan === true;`);
    assert.equal(inlineRan, false);

    // A command that is not one of the program's is answered with the shell's text.
    assert.deepEqual(await invokeFromPage(driver, "no_such_command"), { ok: false, value: "Command no_such_command not found" });

    // Navigation to another origin is refused: the page stays where it is.
    await driver.executeScript("window.location.href = 'https://example.invalid/'");
    await new Promise((r) => setTimeout(r, 300));
    assert.equal(await driver.getCurrentUrl(), "durnavel://app/index.html");

    await screenshot(driver, "startup");
  } finally {
    await app.close();
  }
});

test("a second start hands its arguments over and ends with 0; SIGTERM ends the first with 0", async () => {
  const home = makeHome();
  homes.push(home);
  const first = start(home);
  try {
    const socket = path.join(home.XDG_RUNTIME_DIR, "com.durnavel.sync", "instance.sock");
    await waitFor(() => existsSync(socket), 15_000, "the first instance to listen");
    // The log file opens just after the instance claims its socket.
    await waitFor(() => existsSync(home.logFile), 10_000, "the first instance to open its log file");
    await waitFor(() => xWindowState("Durnavel Sync").exists, 10_000, "the window to exist");
    assert.equal(xWindowState("Durnavel Sync").mapped, false, "the window starts hidden");

    const second = start(home, ["--minimized"]);
    const { code } = await second.exited;
    assert.equal(code, 0);
  } finally {
    first.child.kill("SIGTERM");
  }
  const { code, signal } = await first.exited;
  assert.equal(signal, null);
  assert.equal(code, 0);
});

test("a second start does not open the log file", async () => {
  const home = makeHome();
  homes.push(home);
  const first = start(home);
  const socket = path.join(home.XDG_RUNTIME_DIR, "com.durnavel.sync", "instance.sock");
  try {
    await waitFor(() => existsSync(socket), 15_000, "the first instance to listen");
    // A second start with another state folder but the same runtime folder: it must end before logging.
    const otherState = path.join(home.root, "other-state");
    const second = start({ ...home, env: { ...home.env, XDG_STATE_HOME: otherState } }, []);
    assert.equal((await second.exited).code, 0);
    assert.equal(existsSync(path.join(otherState, "com.durnavel.sync", "logs")), false);
  } finally {
    first.child.kill("SIGTERM");
    await first.exited;
  }
});

test("a start without a display, as after a log-out, ends with 75: no use starting it again there", async () => {
  const home = makeHome();
  homes.push(home);
  const { DISPLAY, WAYLAND_DISPLAY, ...withoutDisplay } = home.env;
  assert.ok(DISPLAY || WAYLAND_DISPLAY, "the tests run on a display");
  const { code, signal } = await start({ ...home, env: withoutDisplay }).exited;
  assert.equal(signal, null);
  assert.equal(code, 75);
});

// The display going away under the running window is the session's end too, not a failed start.
test("a display that goes away under the running window ends it with 75", async () => {
  const ways = {
    "the X server ends, as at a log-out": async (x) => x.end(),
    "its X client is killed": async (x) => {
      const info = execFileSync("xwininfo", ["-display", x.display, "-name", "Durnavel Sync"], { encoding: "utf8" });
      execFileSync("xkill", ["-display", x.display, "-id", info.match(/Window id: (0x[0-9a-f]+)/)[1]], { stdio: "ignore" });
    },
  };
  for (const [way, takeAway] of Object.entries(ways)) {
    const home = makeHome();
    homes.push(home);
    const x = await privateDisplay(home.env);
    const app = start({ ...home, env: x.env });
    try {
      await waitFor(() => /launch: /.test(home.log()), 20_000, `the window to exist (${way})`);
      await takeAway(x);
      const { code, signal } = await app.exited;
      assert.equal(signal, null, way);
      assert.equal(code, 75, `${way}: ${app.output()}`);
      assert.match(home.log(), /lost the display :\d+ \(.*\); the session has ended/, way);
      assert.equal(existsSync(path.join(home.XDG_RUNTIME_DIR, "com.durnavel.sync", "instance.sock")), false, `${way}: the instance let go`);
    } finally {
      app.child.kill("SIGKILL");
      await x.end();
    }
  }
});
