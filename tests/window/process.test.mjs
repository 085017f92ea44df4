// The application as a process of the desktop session: what a first start leaves on disk, GLib's own
// warnings in our log, SIGHUP as an orderly quit, a crashed web process healed by a reload, and an engine
// answer that cannot be read still answered to the page with a plain text.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import path from "node:path";
import { after, test } from "node:test";
import { appPid, enginesOf, exitCodeWrapper, invokeFromPage, launch, makeHome, removeHomeAndEngines, start, waitFor } from "./harness.mjs";

const homes = [];
after(() => homes.forEach(removeHomeAndEngines));

function newHome() {
  const home = makeHome();
  homes.push(home);
  return home;
}

const socketOf = (home) => path.join(home.XDG_RUNTIME_DIR, "com.durnavel.sync", "instance.sock");

test("a first start makes the log folder only, GTK's own warnings reach the log under their domain, and WebKit's memory watch is off", async () => {
  const home = newHome();
  // A user style sheet GTK cannot parse: GTK warns about it under its own domain while it starts.
  mkdirSync(path.join(home.XDG_CONFIG_HOME, "gtk-3.0"), { recursive: true });
  writeFileSync(path.join(home.XDG_CONFIG_HOME, "gtk-3.0", "gtk.css"), "window { colour: red; }\n");
  const app = await launch({ home });
  try {
    // The page has checked the session and reported ready: the window is shown.
    const shown = async () => (await invokeFromPage(app.driver, "window_visible")).value === true;
    await waitFor(shown, 15_000, "the page to be ready");
    assert.ok(existsSync(home.logFile), "the log file is in the state folder");
    assert.equal(existsSync(home.appData), false, "nothing has been written into the data folder yet");
    assert.match(home.log(), /\]\[Gtk\]\[WARN\] Theme parsing error: gtk\.css:1:\d+/);
    // WebKit's memory watch stays off: no thread of the window process reads the system's memory files.
    const tasks = path.join("/proc", String(appPid(home)), "task");
    const threads = readdirSync(tasks).map((t) => readFileSync(path.join(tasks, t, "comm"), "utf8").trim());
    assert.ok(threads.length > 1 && !threads.includes("PressureMonitor"), threads.join(", "));
  } finally {
    await app.close();
  }
});

// Each way an orderly quit comes: the page's process exit, and SIGHUP from the session.
const quits = [
  [
    "the page's process exit",
    // The application may be gone before the driver hears back from the script.
    (app) =>
      app.driver
        .executeScript("window.webkit.messageHandlers.durnavel.postMessage(JSON.stringify({ cmd: 'plugin:process|exit', args: { code: 0 } }))")
        .catch(() => undefined),
  ],
  ["SIGHUP", (app) => process.kill(appPid(app.home), "SIGHUP")],
];

for (const [way, quit] of quits) {
  test(`${way} quits in order: the engine stopped, the instance socket removed, exit code 0`, async () => {
    const home = newHome();
    const { wrapper, codeFile } = exitCodeWrapper(home);
    const app = await launch({ home, binary: wrapper });
    try {
      assert.deepEqual(await invokeFromPage(app.driver, "st_ensure_running"), { ok: true, value: null });
      assert.ok(enginesOf(home).length > 0, "an engine runs");
      assert.ok(existsSync(socketOf(home)), "the instance listens");
      await quit(app);
      await waitFor(() => existsSync(codeFile), 20_000, "the application to end");
      assert.equal(readFileSync(codeFile, "utf8").trim(), "0");
    } finally {
      await app.close();
    }
    assert.deepEqual(enginesOf(home), [], "the engine stopped with the application");
    assert.equal(existsSync(socketOf(home)), false, "the single-instance socket is removed");
    assert.doesNotMatch(home.log(), /restarting the sidecar/, "a quit restarts nothing");
  });
}

// The page's web process among the application's descendants.
function webProcessOf(pid) {
  const children = execFileSync("ps", ["-o", "pid=,ppid=,args=", "-e"], { encoding: "utf8" })
    .trim()
    .split("\n")
    .map((line) => line.trim().match(/^(\d+)\s+(\d+)\s+(.*)$/))
    .filter(Boolean)
    .map(([, child, parent, args]) => ({ pid: Number(child), parent: Number(parent), args }));
  const family = new Set([pid]);
  for (let grown = true; grown; ) {
    grown = false;
    for (const p of children) {
      if (family.has(p.parent) && !family.has(p.pid)) {
        family.add(p.pid);
        grown = true;
      }
    }
  }
  return children.find((p) => family.has(p.pid) && /WebKitWebProcess/.test(p.args))?.pid ?? null;
}

// The page reports at every start, through its channel, that it could not read the session: with no
// session bus the credential store cannot be reached, and the page says so through ui_log.
const pageStarts = (home) => (home.log().match(/webview: session check failed: /g) ?? []).length;

test("a crashed web process is logged and the page is loaded again", async () => {
  // Without the driver: WebKit's driver ends its session, and with it the application, when the page crashes.
  const home = newHome();
  home.env.DBUS_SESSION_BUS_ADDRESS = `unix:path=${path.join(home.root, "no-bus")}`;
  const app = start(home);
  try {
    await waitFor(() => pageStarts(home) === 1, 20_000, "the page to start");
    const crashed = webProcessOf(app.child.pid);
    assert.ok(crashed, "the page runs in a web process of the application");
    process.kill(crashed, "SIGKILL");

    await waitFor(() => pageStarts(home) === 2, 20_000, "the page to start again and answer");
    const now = webProcessOf(app.child.pid);
    assert.ok(now && now !== crashed, "a new web process holds the page");
    assert.match(home.log(), /\[durnavel_sync_lib::window\]\[WARN\] the page's web process crashed; reloading the page\n/);
    assert.equal(app.child.exitCode, null, "the application runs on");
  } finally {
    app.child.kill("SIGTERM");
  }
  assert.equal((await app.exited).code, 0);
});

// An engine stand-in that the application adopts (its port and API key recorded in the home): it answers
// what adoption asks and gives `ignoresBody` as the body of the ignore patterns.
async function standInEngine(home, ignoresBody) {
  const key = "standinkey0123456789";
  const server = createServer((req, res) => {
    if (req.headers["x-api-key"] !== key) {
      res.writeHead(403).end("Forbidden\n");
      return;
    }
    const route = req.url.split("?")[0];
    if (route === "/rest/events") return; // the long poll stays open until the stand-in closes
    const body = route === "/rest/db/ignores" ? ignoresBody : route === "/rest/system/ping" ? '{"ping":"pong"}' : route === "/rest/config/folders" ? "[]" : "{}";
    res.writeHead(200, { "Content-Type": "application/json" }).end(body);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const engineHome = path.join(home.appData, "syncthing");
  mkdirSync(engineHome, { recursive: true, mode: 0o700 });
  writeFileSync(path.join(engineHome, ".apikey"), key, { mode: 0o600 });
  writeFileSync(path.join(engineHome, ".gui-port"), String(server.address().port), { mode: 0o600 });
  return {
    close() {
      server.closeAllConnections();
      server.close();
    },
  };
}

test("an engine answer that is not JSON is answered once with a plain failure text in valid UTF-8", async () => {
  const home = newHome();
  const engine = await standInEngine(home, Buffer.from([0x80, 0xff]));
  const app = await launch({ home });
  try {
    const { driver } = app;
    assert.deepEqual(await invokeFromPage(driver, "st_ensure_running"), { ok: true, value: null });
    assert.deepEqual(enginesOf(home), [], "the stand-in was adopted, no engine started");
    const answer = await invokeFromPage(driver, "st_get_ignores", { folderId: "companies" });
    assert.equal(answer.ok, false);
    assert.equal(typeof answer.value, "string");
    assert.match(answer.value, /^parse syncthing response: .*syntax error/);
    assert.equal(Buffer.from(answer.value, "utf8").toString("utf8"), answer.value, "no broken sequence in the text");
    // The channel goes on answering afterwards.
    assert.equal((await invokeFromPage(driver, "window_visible")).ok, true);
  } finally {
    await app.close();
    engine.close();
  }
});
