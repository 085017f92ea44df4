// Drives the real application window through WebKitWebDriver. Every window test uses this harness: it gives
// each application its own home and XDG folders, starts the driver on a free port, opens a session on the
// application (started with --automation), saves screenshots of the shown window, and ends every engine its
// test started.
import { execFileSync, spawn } from "node:child_process";
import { chmodSync, mkdtempSync, mkdirSync, rmSync, writeFileSync, existsSync, readFileSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { createRequire } from "node:module";
import path from "node:path";
import { fileURLToPath } from "node:url";

// selenium-webdriver is installed with the page's packages.
const uiPackage = path.join(path.dirname(fileURLToPath(import.meta.url)), "..", "..", "ui", "package.json");
const { Builder, By, Key, Origin } = createRequire(uiPackage)("selenium-webdriver");
// For tests that drive the pointer and the keyboard.
export { By, Key, Origin };

export const APP = process.env.DURNAVEL_APP;
if (!APP) throw new Error("DURNAVEL_APP must name the application binary");

const SCREENSHOT_DIR = path.join(path.dirname(APP), "screenshots");
// The build's helper that takes a window's screenshot from the X server and clicks into it.
const X_WINDOW = path.join(path.dirname(APP), "x-window");

// The port of the office service that the test build's page talks to (the stand-in listens there).
export const OFFICE_PORT = new URL(readFileSync(path.join(path.dirname(APP), "generated", "service-base.txt"), "utf8").trim()).port;

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
    server.on("error", reject);
  });
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The homes this test made whose engines may still run: ended when the test's process exits, whatever
// happened in the test (an engine outlives the application that started it, which adopts it on its next start).
const homesInUse = new Set();
process.on("exit", () => homesInUse.forEach(endAppAndEngines));

// The test's file name, in the name of each home it makes: an engine left running names its test.
const TEST_NAME = path.basename(process.argv[1] ?? "window", ".mjs").replace(/\.test$/, "").slice(0, 24);

// A private home for one application: HOME, XDG data, config, cache, state and runtime folders.
export function makeHome() {
  const root = mkdtempSync(path.join(tmpdir(), `durnavel-${TEST_NAME}-`));
  const dirs = {
    root,
    HOME: path.join(root, "home"),
    XDG_DATA_HOME: path.join(root, "data"),
    XDG_CONFIG_HOME: path.join(root, "config"),
    XDG_CACHE_HOME: path.join(root, "cache"),
    XDG_STATE_HOME: path.join(root, "state"),
    XDG_RUNTIME_DIR: path.join(root, "runtime"),
  };
  for (const [key, dir] of Object.entries(dirs)) if (key !== "root") mkdirSync(dir, { recursive: true, mode: 0o700 });
  const env = { ...process.env };
  for (const key of ["HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"]) env[key] = dirs[key];
  const home = {
    ...dirs,
    env,
    appData: path.join(dirs.XDG_DATA_HOME, "com.durnavel.sync"),
    logFile: path.join(dirs.XDG_STATE_HOME, "com.durnavel.sync", "logs", "Durnavel Sync.log"),
    log() {
      return existsSync(this.logFile) ? readFileSync(this.logFile, "utf8") : "";
    },
    // Ends the application and the engines still running on this home, then removes it.
    remove() {
      endAppAndEngines(home);
      homesInUse.delete(home);
      // An application that is still ending may write its last log lines meanwhile: try again for a moment.
      rmSync(root, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
    },
  };
  homesInUse.add(home);
  return home;
}

async function waitForDriver(port, deadlineMs) {
  const until = Date.now() + deadlineMs;
  while (Date.now() < until) {
    try {
      const res = await fetch(`http://127.0.0.1:${port}/status`);
      const body = await res.json();
      if (body.value && body.value.ready) return;
    } catch {
      // not listening yet
    }
    await sleep(100);
  }
  throw new Error("WebKitWebDriver did not become ready");
}

function withTimeout(promise, ms, what) {
  let timer;
  return Promise.race([
    promise,
    new Promise((_, reject) => (timer = setTimeout(() => reject(new Error(`${what} timed out`)), ms))),
  ]).finally(() => clearTimeout(timer));
}

// The home of the application each driver session runs (for its window's screenshots).
const homeOfDriver = new WeakMap();

// Starts the application (or `binary`, a wrapper that runs it) under WebKitWebDriver. Returns { driver, home, close() }.
export async function launch({ home = makeHome(), args = [], binary = APP } = {}) {
  const port = await freePort();
  const driverProcess = spawn("WebKitWebDriver", [`--port=${port}`], { env: home.env, stdio: "ignore" });
  try {
    await waitForDriver(port, 10_000);
    const capabilities = {
      browserName: "durnavel-sync",
      "webkitgtk:browserOptions": { binary, args: ["--automation", ...args] },
    };
    const driver = await withTimeout(
      new Builder().usingServer(`http://127.0.0.1:${port}`).withCapabilities(capabilities).build(),
      15_000,
      "new session",
    );
    homeOfDriver.set(driver, home);
    return {
      driver,
      home,
      async close() {
        try {
          await withTimeout(driver.quit(), 10_000, "quit");
        } catch {
          // the session may already be gone
        }
        driverProcess.kill("SIGTERM");
      },
    };
  } catch (error) {
    driverProcess.kill("SIGKILL");
    throw error;
  }
}

// Calls a native command from the page, as the page's bridge does. Resolves with { ok, value }.
export async function invokeFromPage(driver, name, args = {}) {
  const reply = await driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     window.webkit.messageHandlers.durnavel.postMessage(JSON.stringify({ cmd: arguments[0], args: arguments[1] }))
       .then(done, (e) => done(JSON.stringify({ ok: false, value: "channel error: " + e })));`,
    name,
    args,
  );
  return JSON.parse(reply);
}

// Saves a screenshot of the window under build/screenshots/NAME.png. It is read from the X server: the web
// driver's own screenshot waits for the page to present a new frame, and on a still page it waited for minutes.
// The window is raised first (windows overlap on a display without a window manager), and the page is given
// two frames to paint what it shows, before and after the raise.
export async function screenshot(driver, name) {
  const home = homeOfDriver.get(driver);
  if (!home) throw new Error("screenshot: this driver was not started by launch()");
  const pid = appPid(home);
  if (!pid) throw new Error(`screenshot ${name}: the application is not running`);
  const twoFrames = () =>
    driver.executeAsyncScript(
      "const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done()));",
    );
  await twoFrames();
  execFileSync(X_WINDOW, ["raise", String(pid)], { stdio: ["ignore", "ignore", "pipe"] });
  await twoFrames();
  mkdirSync(SCREENSHOT_DIR, { recursive: true });
  const file = path.join(SCREENSHOT_DIR, `${name}.png`);
  execFileSync(X_WINDOW, ["save", String(pid), file], { stdio: ["ignore", "ignore", "pipe"], timeout: 30_000 });
  return file;
}

// A wrapper for `launch` to start in place of the application: it records the application's exit code in
// `codeFile` when the application ends. The code is written aside and renamed into place, so a file that
// exists holds it whole.
export function exitCodeWrapper(home) {
  const wrapper = path.join(home.root, "app.sh");
  const codeFile = path.join(home.root, "exit-code");
  writeFileSync(wrapper, `#!/bin/sh\n"${APP}" "$@"\necho $? > "${codeFile}.part"\nmv "${codeFile}.part" "${codeFile}"\n`);
  chmodSync(wrapper, 0o755);
  return { wrapper, codeFile };
}

// Starts the application directly (no driver): returns the child and a promise of its exit code.
export function start(home, args = []) {
  const child = spawn(APP, args, { env: home.env, stdio: ["ignore", "pipe", "pipe"] });
  let output = "";
  child.stdout.on("data", (d) => (output += d));
  child.stderr.on("data", (d) => (output += d));
  const exited = new Promise((resolve) => child.on("exit", (code, signal) => resolve({ code, signal })));
  return { child, exited, output: () => output };
}

// Waits until no application runs on `home` (its single-instance lock is free again).
export async function waitForAppExit(home, ms = 10_000) {
  const lock = path.join(home.XDG_RUNTIME_DIR, "com.durnavel.sync", "instance.lock");
  await waitFor(() => {
    if (!existsSync(lock)) return true;
    try {
      execFileSync("flock", ["-n", "-E", "75", lock, "true"]);
      return true;
    } catch {
      return false;
    }
  }, ms, "the application to end");
}

// The process id of the application running on `home` (started by the driver or directly), or null.
export function appPid(home) {
  let pids = [];
  try {
    pids = execFileSync("pgrep", ["-x", path.basename(APP)], { encoding: "utf8" }).trim().split("\n");
  } catch {
    return null;
  }
  for (const pid of pids) {
    try {
      const environ = readFileSync(`/proc/${pid}/environ`, "utf8").split("\0");
      if (environ.includes(`XDG_RUNTIME_DIR=${home.XDG_RUNTIME_DIR}`)) return Number(pid);
    } catch {
      // ended meanwhile
    }
  }
  return null;
}

// An X server of the test's own, for a test that takes the display away under a running window. Answers its
// display name, the environment `env` with that display in place of the run's, and end(), which ends the
// server as a log-out does and waits for it.
export async function privateDisplay(env) {
  const server = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1280x800x24", "-nolisten", "tcp"], {
    stdio: ["ignore", "ignore", "ignore", "pipe"],
  });
  const exited = new Promise((resolve) => server.on("exit", resolve));
  const number = await new Promise((resolve, reject) => {
    let text = "";
    server.stdio[3].on("data", (chunk) => {
      text += chunk;
      if (text.includes("\n")) resolve(text.trim());
    });
    exited.then(() => reject(new Error("Xvfb ended before it chose a display")));
  });
  process.on("exit", () => server.kill("SIGKILL"));
  const display = `:${number}`;
  const { WAYLAND_DISPLAY, ...rest } = env;
  return {
    display,
    env: { ...rest, DISPLAY: display },
    async end() {
      server.kill("SIGTERM");
      await exited;
    },
  };
}

// The X window titled `title`: whether it exists and whether it is mapped (shown).
export function xWindowState(title) {
  // A window that goes away while xwininfo walks the tree makes it fail: ask again.
  for (let attempt = 0; ; attempt++) {
    try {
      const tree = execFileSync("xwininfo", ["-root", "-tree"], { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] });
      const line = tree.split("\n").find((l) => l.includes(`"${title}"`));
      if (!line) return { exists: false, mapped: false };
      const id = line.trim().split(/\s+/)[0];
      const info = execFileSync("xwininfo", ["-id", id], { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] });
      return { exists: true, mapped: /Map State: IsViewable/.test(info) };
    } catch (error) {
      if (attempt >= 10) throw error;
    }
  }
}

// A right-click at `x`, `y` of the page (its viewport fills the window) with the X server's own pointer:
// the driver's clicks reach the page's scripts but never open the web view's menu.
export function rightClick(driver, x, y) {
  const home = homeOfDriver.get(driver);
  const pid = home && appPid(home);
  if (!pid) throw new Error("rightClick: the application is not running");
  execFileSync(X_WINDOW, ["right-click", String(pid), String(Math.round(x)), String(Math.round(y))], {
    stdio: ["ignore", "ignore", "pipe"],
  });
}

// How many pop-ups (menus, tooltips: mapped windows that bypass the window manager) the X display shows.
export function shownPopups() {
  const children = execFileSync("xwininfo", ["-root", "-children"], { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] });
  let count = 0;
  for (const [id] of children.matchAll(/^\s+0x[0-9a-f]+/gm)) {
    try {
      const info = execFileSync("xwininfo", ["-id", id.trim()], { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] });
      if (/Map State: IsViewable/.test(info) && /Override Redirect State: yes/.test(info)) count++;
    } catch {
      // gone meanwhile
    }
  }
  return count;
}

// Asks `check` until it holds. A page script that fails because the page is being reloaded under it (the
// driver's "unload" and lost-frame errors) counts as "not yet"; any other failure is thrown at once.
export async function waitFor(check, ms, what) {
  const until = Date.now() + ms;
  while (Date.now() < until) {
    try {
      if (await check()) return;
    } catch (error) {
      if (!isPageUnloading(error)) throw error;
    }
    await sleep(50);
  }
  throw new Error(`timed out waiting for ${what}`);
}

function isPageUnloading(error) {
  return error?.name === "NoSuchFrameError" || /unload/i.test(String(error?.message));
}

// The sync engines started for `home` (their command line names its folders).
export function enginesOf(home) {
  try {
    return execFileSync("pgrep", ["-f", `syncthing.*${home.root}/`], { encoding: "utf8" }).trim().split("\n").filter(Boolean);
  } catch {
    return []; // pgrep exits 1 when nothing matches
  }
}

// Ends the application running on `home`, if any, then every engine of `home`, and waits until they are gone.
function endAppAndEngines(home) {
  const app = appPid(home);
  if (app) kill(app);
  for (let attempt = 0; attempt < 50; attempt++) {
    const engines = enginesOf(home);
    if (engines.length === 0) return;
    engines.forEach(kill);
    Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, 100);
  }
}

function kill(pid) {
  try {
    process.kill(Number(pid), "SIGKILL");
  } catch {
    // already gone
  }
}

// Ends every engine of `home` and removes it (what `home.remove()` does).
export function removeHomeAndEngines(home) {
  home.remove();
}
