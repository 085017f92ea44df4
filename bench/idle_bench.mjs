// What the application costs while nothing happens: CPU of its whole process tree (window process, web
// processes, engine) over an idle span, the engine's TCP connections opened in that span, the tree's
// private memory, and the time from exec to the mapped window. Measured in interleaved rounds next to a
// bare WebKitGTK window (MiniBrowser) showing the same main screen, and next to Syncthing Tray where that package
// is installed (its window shown with --windowed, or its tray process alone waiting for a tray with --wait,
// each with its own engine set up the same way: same folder, same server device, same locked options).
// Prints medians and ratios.
//
// The bare window shows a still copy of the application's main screen: the page as drawn on a client's
// folder once everything settled (its elements, the stylesheet inlined, no script), taken through the
// driver in the application's first set-up. So the application runs first in the first round, and the
// bare window is measured only with it.
//
// Every span is at rest, or the run fails: the folder is in sync both ways (both engines idle and needing
// nothing, the server holding every file), the copy's footer says up to date with nothing turning or
// pulsing, and the screen stands still (frames alike) before and after each shown span. Syncthing Tray's
// engine is held to the same: its folder scanned whole and the engine idle before and after each span.
//
// Run under a display, a session bus and a keyring, as the window tests (a Release build for figures):
//   xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- bash tests/support/with-keyring.sh \
//     env DURNAVEL_APP=$PWD/build-release/durnavel-sync node bench/idle_bench.mjs
// IDLE_SETTLE_S (30), IDLE_MEASURE_S (120) and IDLE_ROUNDS (3) shorten or lengthen a run; IDLE_ONLY picks
// subjects (app,bare,trayShown,trayHidden,other, and only when named batch,otherBatch: the main screen on a
// client whose notice waits to be sent); the application is measured on its main screen.
// IDLE_OTHER_APP names another build of the application (say, before a change), measured the same way in
// the same rounds as the subject "other", for a before-and-after in one run. IDLE_KEEP_COPY names a file
// for the main screen's copy; IDLE_HOLD_S keeps the application after each span, to look at it meanwhile.
import { execFileSync, spawn, spawnSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import {
  APP,
  OFFICE_PORT,
  enginesOf,
  freePort,
  invokeFromPage,
  launch,
  makeHome,
  removeHomeAndEngines,
  sleep,
  waitFor,
  xWindowState,
} from "../tests/window/harness.mjs";
import { DEMO, startOffice, tempDir } from "../tests/office/stand_in.mjs";
import { tree } from "./process_tree.mjs";

const HERE = path.dirname(fileURLToPath(import.meta.url));
const SETTLE_MS = Number(process.env.IDLE_SETTLE_S ?? 30) * 1000;
const MEASURE_MS = Number(process.env.IDLE_MEASURE_S ?? 120) * 1000;
const ROUNDS = Number(process.env.IDLE_ROUNDS ?? 3);
const FILES = 2000;
const CLIENT = "Client 0";
const WAITING_BATCH = { client: "Forn Sala", still: false };
const ARRIVAL_WINDOW_MS = 95_000;
const TITLE = "Durnavel Sync";
const PAGE = path.join(path.dirname(APP), "dist", "index.html");
const MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";
// A server device that never answers: the folder is shared with it, as in an office set-up.
const SERVER = "AIR6LPZ-7K4PTTV-UXQSMUU-CPQ5YWH-OEDFIIQ-JUG777G-2YQXXR5-YD6AWQR";
const TRAY = "/usr/bin/syncthingtray";
const TRAY_TITLE = "Syncthing Tray";
const HAS_TRAY = existsSync(TRAY);
const OTHER_APP = process.env.IDLE_OTHER_APP;
// The page's pulse: eight steps over 1.6 s.
const PULSE_STEPS_PER_S = 8 / 1.6;
const TICK_MS = 1000 / Number(execFileSync("getconf", ["CLK_TCK"], { encoding: "utf8" }));

// --- reading the kernel ---

// CPU time (user + system, all threads, reaped children included) of each process, in milliseconds.
function cpuOf(pids) {
  const times = new Map();
  for (const pid of pids) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      // utime, stime, cutime, cstime are fields 14-17 of the whole line (12-15 after the name).
      const ticks = [11, 12, 13, 14].reduce((sum, i) => sum + Number(fields[i]), 0);
      times.set(pid, ticks * TICK_MS);
    } catch {
      // ended meanwhile
    }
  }
  return times;
}

function nameOf(pid) {
  try {
    return readFileSync(`/proc/${pid}/comm`, "utf8").trim();
  } catch {
    return "?";
  }
}

function memoryOf(pid) {
  const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
  const kib = (key) => Number((rollup.match(new RegExp(`^${key}:\\s+(\\d+)`, "m")) ?? [0, 0])[1]);
  return { uss: (kib("Private_Clean") + kib("Private_Dirty")) / 1024, rss: kib("Rss") / 1024 };
}

// TCP connections with the engine's port on either end, by their pair of ports.
function engineConnections(port) {
  const out = execFileSync("ss", ["-Htan"], { encoding: "utf8" });
  const seen = new Set();
  for (const line of out.split("\n")) {
    const cols = line.trim().split(/\s+/);
    if (cols.length < 5 || cols[0] === "LISTEN") continue;
    const local = cols[3].split(":").pop();
    const peer = cols[4].split(":").pop();
    if (local === String(port) || peer === String(port)) seen.add([local, peer].sort().join("-"));
  }
  return seen;
}

// Idle CPU of the trees under `roots` (read again at the end, so that processes started meanwhile count)
// and the connections to `enginePort` opened during the span. The first root is the one whose own memory
// is the native RSS.
async function measureIdle(roots, enginePort) {
  roots = [roots].flat();
  const trees = () => roots.flatMap(tree);
  const before = cpuOf(trees());
  const known = enginePort ? engineConnections(enginePort) : new Set();
  const opened = new Set();
  const until = Date.now() + MEASURE_MS;
  while (Date.now() < until) {
    await sleep(250);
    if (enginePort) for (const c of engineConnections(enginePort)) if (!known.has(c)) opened.add(c);
  }
  const after = cpuOf(trees());
  let cpu = 0;
  const byName = {};
  for (const [pid, ms] of after) {
    const spent = ms - (before.get(pid) ?? 0);
    cpu += spent;
    const name = nameOf(pid);
    byName[name] = (byName[name] ?? 0) + spent;
  }
  const pids = trees();
  let uss = 0;
  for (const pid of pids) {
    try {
      uss += memoryOf(pid).uss;
    } catch {
      // ended meanwhile
    }
  }
  // The interface: every process but the engine (window, web and network processes; Tray's own process).
  const ui = cpu - (byName.syncthing ?? 0);
  return { cpu, ui, byName, connections: enginePort ? opened.size : null, uss, nativeRss: memoryOf(roots[0]).rss, processes: pids.length };
}

// --- the subjects ---

function makeCompanies(home) {
  const dir = path.join(home.root, "companies");
  for (let i = 0; i < FILES; i++) {
    const client = path.join(dir, `Client ${i % 20}`);
    mkdirSync(client, { recursive: true });
    writeFileSync(path.join(client, `Factura ${i}.pdf`), `document ${i}\n`);
  }
  return dir;
}

// The application of a computer set up for the office, as a user starts it by hand: set up once through a
// driven session as the device set-up does it (the office's session stored, the engine sharing the folder
// with the office's file server, the set-up record the page keeps), the folder synced with the server,
// then ended, engine and all, and started again without the driver. The page then shows its main screen
// on a client's folder, everything in sync, against the office's stand-in and its file server.
// Measured shown, then with its window closed (the application stays in the tray).
async function application(binary = APP, { client = CLIENT, still = true } = {}) {
  const home = makeHome();
  const companies = makeCompanies(home);
  const state = tempDir();
  const office = await startOffice({ state: state.path, args: ["--port", OFFICE_PORT] });
  let child = null;
  try {
    const app = await launch({ home, binary });
    try {
      const call = async (name, args) => {
        const answer = await invokeFromPage(app.driver, name, args);
        if (!answer.ok) throw new Error(`${name}: ${answer.value}`);
        return answer.value;
      };
      const session = await office.signIn(DEMO);
      const bearer = session.accessToken.value;
      const stored = (key) => ({ token: session[key].value, expiration: session[key].expiresAt });
      await call("tokens_save", { json: JSON.stringify({ accessToken: stored("accessToken"), refreshToken: stored("refreshToken") }) });
      await call("st_ensure_running");
      const myId = await call("st_my_id");
      const identity = (await office.api("/devices/server-identity", { bearer })).json;
      await call("st_add_server_device", { deviceId: identity.deviceId, name: "Durnavel", addresses: identity.addresses });
      const claim = await office.api("/devices/claim", { method: "POST", bearer, body: { syncthingId: myId, name: "bench" } });
      if (claim.status !== 201) throw new Error(`claim: ${claim.status} ${claim.text}`);
      await call("st_upsert_folder", { folderId: identity.folderId, label: identity.folderLabel, path: companies, serverDeviceId: identity.deviceId });
      const record = { folderId: identity.folderId, folderLabel: identity.folderLabel, serverDeviceId: identity.deviceId, path: companies, deviceName: "bench" };
      await app.driver.executeScript("localStorage.setItem('durnavel-sync.setup', arguments[0])", JSON.stringify(record));
      await app.driver.executeScript("localStorage.setItem('durnavel-sync.view', arguments[0])", JSON.stringify({ kind: "folder", path: `/${client}` }));
      // In sync both ways, as the page's footer says it: up to date, nothing to send or fetch.
      await waitFor(() => atRest(home, office), 300_000, "the folder to be in sync both ways");
      await waitFor(async () => (await call("sync_overview")).state === "upToDate", 60_000, "the overview to say up to date");
      if (still && !mainScreenCopy) {
        mainScreenCopy = await copyMainScreen(app.driver, office, home);
        // IDLE_KEEP_COPY names a file for the copy, to look at or to measure piece by piece.
        if (process.env.IDLE_KEEP_COPY) writeFileSync(process.env.IDLE_KEEP_COPY, mainScreenCopy);
      }
    } finally {
      await app.close();
    }
    await endEngines(home);

    child = spawn(binary, [], { env: home.env, stdio: "ignore" });
    await waitFor(() => xWindowState(TITLE).mapped, 20_000, "the window to show");
    const shownAt = Date.now();
    await waitFor(() => enginesOf(home).length > 0, 30_000, "the engine to start");
    // The main screen shows itself by its requests to the office: the client's file records, answered.
    const mainScreenAsked = async () =>
      (await office.control("/log")).json.some((e) => e.path.endsWith("/sync/status") && e.status === 200);
    await waitFor(mainScreenAsked, 30_000, "the main screen's requests to the office");
    // Files the page first lists without an office record show as arriving for their first 90 s (once the
    // client-mail setting is known, which may come later than the rows).
    await sleep(Math.max(0, shownAt + ARRIVAL_WINDOW_MS + 10_000 - Date.now()));
    await arrivalsSettled(office);
    if (still) await untilScreenStill(2 * ARRIVAL_WINDOW_MS, "the main screen to stand still");
    await sleep(SETTLE_MS);
    const port = Number(readFileSync(path.join(home.appData, "syncthing", ".gui-port"), "utf8"));
    // What the page asked the office during each span, by path: an idle span asks little.
    const officeAsks = async (during) => {
      const since = (await office.control("/log")).json.length;
      const result = await during();
      const asked = {};
      for (const e of (await office.control("/log")).json.slice(since)) asked[e.path] = (asked[e.path] ?? 0) + 1;
      return { ...result, office: asked };
    };
    // A span whose screen moved by its end is measured again, at most twice more.
    let shown = null;
    for (let attempt = 1; !shown; attempt++) {
      await waitFor(() => atRest(home, office), 60_000, "the folder to be at rest");
      if (still) await untilScreenStill(2 * ARRIVAL_WINDOW_MS, "the main screen to stand still");
      const span = await officeAsks(() => measureAtRest(home, office, () => measureIdle(child.pid, port)));
      const moving = await framesWhileMoving();
      // A screen in motion by design tells where its frames are, to look at.
      if (!still) shown = { ...span, frames: moving };
      else if (!moving) shown = span;
      else if (attempt === 3) throw new Error(`the main screen moved during each of its spans (frames in ${moving})`);
      else process.stderr.write(`the main screen moved during its span (frames in ${moving}): measured again\n`);
    }
    await hold("shown", child.pid);
    execFileSync("python3", [path.join(HERE, "..", "tests", "window", "x11_close.py"), TITLE]);
    await waitFor(() => !xWindowState(TITLE).mapped, 10_000, "the window to hide");
    await sleep(SETTLE_MS);
    const hidden = await officeAsks(() => measureAtRest(home, office, () => measureIdle(child.pid, port)));
    await hold("hidden", child.pid);
    return { shown, hidden };
  } catch (error) {
    // The application's log goes with its home: keep it beside the failure.
    const kept = path.join(mkdtempSync(path.join(tmpdir(), "idle-failed-")), "application.log");
    writeFileSync(kept, home.log());
    error.message += ` (the application's log: ${kept}; it ${child && child.exitCode === null && child.signalCode === null ? "still ran" : `had ended: ${child?.exitCode ?? child?.signalCode}`})`;
    throw error;
  } finally {
    child?.kill("SIGTERM");
    await sleep(2000);
    // The window's end leaves the engine running (a later start adopts it): end it too.
    removeHomeAndEngines(home);
    await office.stop();
    state.remove();
  }
}

// An engine's REST API, by its address and key.
function engineApi(address, key) {
  return async (route) => {
    const answer = await fetch(`http://${address}${route}`, { headers: { "X-API-Key": key } });
    if (!answer.ok) throw new Error(`${route}: ${answer.status}`);
    return answer.json();
  };
}

function localEngine(home) {
  const dir = path.join(home.appData, "syncthing");
  const port = readFileSync(path.join(dir, ".gui-port"), "utf8").trim();
  return engineApi(`127.0.0.1:${port}`, readFileSync(path.join(dir, ".apikey"), "utf8").trim());
}

// Whether the folder is at rest, in sync both ways: this computer's engine and the file server's are idle,
// connected, neither needs anything, and the server has every file of this computer (what the page's
// footer calls up to date, and what leaves no row uploading or downloading). Answers the first thing that
// is not at rest, or null.
async function notAtRest(home, office) {
  const server = (await office.control("/engine")).json;
  const local = localEngine(home);
  const remote = engineApi(server.guiAddress.replace(/^https?:\/\//, ""), server.apiKey);
  const folder = encodeURIComponent(server.folderId);
  const mine = await local("/rest/db/status?folder=" + folder);
  if (mine.state !== "idle" || mine.needTotalItems !== 0) return `this computer's engine ${mine.state}, needs ${mine.needTotalItems}`;
  const sent = await local(`/rest/db/completion?folder=${folder}&device=${server.deviceId}`);
  if (sent.needItems !== 0) return `the server still needs ${sent.needItems} files`;
  const links = await local("/rest/system/connections");
  if (!links.connections?.[server.deviceId]?.connected) return "the server is not connected";
  const theirs = await remote("/rest/db/status?folder=" + folder);
  if (theirs.state !== "idle" || theirs.needTotalItems !== 0) return `the server's engine ${theirs.state}, needs ${theirs.needTotalItems}`;
  if (theirs.globalFiles < FILES) return `the server knows ${theirs.globalFiles} of ${FILES} files`;
  return null;
}

const atRest = async (home, office) => (await notAtRest(home, office)) === null;

// A measured span counts only at rest from end to end: anything in motion fails the run rather than
// passing for idle.
async function measureAtRest(home, office, measure) {
  const before = await notAtRest(home, office);
  if (before) throw new Error(`not at rest before a measured span: ${before}`);
  const result = await measure();
  const after = await notAtRest(home, office);
  if (after) throw new Error(`not at rest after a measured span: ${after}`);
  return result;
}

// Three frames of the screen over 0.7 s (a turning icon or a pulsing badge changes them): null when they
// are alike, else the folder that keeps them to look at.
async function framesWhileMoving() {
  const dir = mkdtempSync(path.join(tmpdir(), "idle-frames-"));
  const frames = [];
  for (const wait of [0, 300, 400]) {
    await sleep(wait);
    const file = path.join(dir, `frame-${frames.length}.ppm`);
    execFileSync("python3", [path.join(HERE, "screen_frame.py"), file]);
    frames.push(file);
  }
  const [first, ...rest] = frames.map((f) => readFileSync(f));
  if (rest.some((frame) => !frame.equals(first))) return dir;
  rmSync(dir, { recursive: true, force: true });
  return null;
}

// A measured screen must stand still: a moving one fails the run.
async function screenStill(what) {
  const moving = await framesWhileMoving();
  if (moving) throw new Error(`${what}: the screen moves (frames in ${moving})`);
}

async function untilScreenStill(ms, what) {
  let moving = null;
  await waitFor(async () => {
    if (moving) rmSync(moving, { recursive: true, force: true });
    moving = await framesWhileMoving();
    return moving === null;
  }, ms, what);
}

// IDLE_HOLD_S keeps the application as it is after each span for that long, its processes named, to look
// at with other tools (perf, strace).
async function hold(what, root) {
  const seconds = Number(process.env.IDLE_HOLD_S ?? 0);
  if (!seconds) return;
  const pids = tree(root).map((pid) => `${pid} ${nameOf(pid)}`);
  process.stderr.write(`holding ${what} for ${seconds} s: ${pids.join(", ")}\n`);
  await sleep(seconds * 1000);
}

// The main screen asks the office for its files' records. The page counts a file it first lists without an
// office record as arriving (about to be sent to the client) for 90 s, and follows arrivals closely, every
// 1.5 s: this waits until that has ended.
async function arrivalsSettled(office) {
  const lastStatusRequest = async () =>
    Math.max(0, ...(await office.control("/log")).json.filter((e) => e.path.endsWith("/sync/status")).map((e) => Date.parse(e.at)));
  await waitFor(async () => Date.now() - (await lastStatusRequest()) > 5_000, 5 * ARRIVAL_WINDOW_MS, "the arrivals to settle");
}

// What turns or pulses on the main screen while something is in motion.
const MOVING_CLASSES = ["turning", "spinner", "status-badge-pulse"];
// In the page: "still" once the footer says up to date and nothing on the screen moves, else what moves.
const STILL_SCREEN = `(() => {
  const state = document.querySelector(".sync-footer-word")?.dataset.state;
  if (state !== "upToDate") return "footer " + state;
  const moving = ${JSON.stringify(MOVING_CLASSES)}.filter((c) => document.getElementsByClassName(c).length);
  return moving.length ? moving.join(" ") : "still";
})()`;

// A still copy of the main screen as the driven page draws it on the client's folder once settled: its
// elements with the stylesheet inlined and every script left out, for the bare window to show.
let mainScreenCopy = null;
async function copyMainScreen(driver, office, home) {
  await driver.executeScript("location.reload()");
  await waitFor(
    async () => (await driver.executeScript("return document.querySelectorAll('[role=listbox] [role=option]').length")) > 0,
    60_000,
    "the main screen's rows",
  );
  await arrivalsSettled(office);
  // The screen itself at rest: the footer says up to date and nothing on it moves.
  await waitFor(async () => (await driver.executeScript(`return ${STILL_SCREEN}`)) === "still", 60_000, "the main screen to be still");
  const html = await driver.executeScript("return document.documentElement.outerHTML");
  if (!(await atRest(home, office))) throw new Error("the main screen was copied while the folder was in motion");
  const assets = path.dirname(PAGE);
  const copy = html
    .replace(/<script\b[^>]*>[\s\S]*?<\/script>/g, "")
    .replace(/<link[^>]*rel="stylesheet"[^>]*href="\/([^"]+)"[^>]*>/g, (_, href) => `<style>${readFileSync(path.join(assets, href), "utf8")}</style>`);
  if (/<script|<link[^>]*stylesheet/.test(copy)) throw new Error("the main screen's copy still loads something");
  for (const moving of MOVING_CLASSES)
    if (new RegExp(`class="[^"]*\\b${moving}\\b`).test(html)) throw new Error(`the main screen's copy moves (${moving})`);
  if (!/data-state="upToDate"/.test(html)) throw new Error("the main screen's copy is not up to date");
  return `<!doctype html>\n${copy}`;
}

// Ends the engines of `home` as a log-out would, and waits until they are gone.
async function endEngines(home) {
  for (const pid of enginesOf(home)) {
    try {
      process.kill(Number(pid), "SIGTERM");
    } catch {
      // already gone
    }
  }
  await waitFor(() => enginesOf(home).length === 0, 30_000, "the engine to end");
}

// The bare window draws as the application does: no memory watch, no compositing (there is no GPU here).
const BARE_ENV = { WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR: "1", WEBKIT_DISABLE_COMPOSITING_MODE: "1" };

async function bareWindow() {
  if (!mainScreenCopy) throw new Error("the bare window shows the application's main screen: measure the application first");
  const home = makeHome();
  const page = path.join(home.root, "main-screen.html");
  writeFileSync(page, mainScreenCopy);
  const browser = spawn(MINIBROWSER, [`file://${page}`], { env: { ...home.env, ...BARE_ENV }, stdio: "ignore" });
  try {
    await sleep(SETTLE_MS);
    await screenStill("the bare window");
    return await measureIdle(browser.pid, null);
  } finally {
    browser.kill("SIGTERM");
    await sleep(1000);
    home.remove();
  }
}

// The same locked options our application gives its engine: no discovery, relays, NAT, upgrades or reports.
const LOCKED_OPTIONS = {
  autoUpgradeIntervalH: 0,
  crashReportingEnabled: false,
  globalAnnounceEnabled: false,
  localAnnounceEnabled: false,
  natEnabled: false,
  relaysEnabled: false,
  startBrowser: false,
  urAccepted: -1,
};

// An engine of Syncthing Tray's own, started by hand and set up as the application sets up its engine.
async function trayEngine(home, companies) {
  const port = await freePort();
  const key = `bench-${process.pid}-${port}`;
  const engineHome = path.join(home.root, "tray-engine");
  const engine = spawn(
    "syncthing",
    ["serve", "--no-browser", "--no-restart", `--home=${engineHome}`, `--gui-address=127.0.0.1:${port}`],
    { env: { ...home.env, STGUIAPIKEY: key, STNODEFAULTFOLDER: "1", STNOUPGRADE: "1" }, stdio: "ignore", detached: true },
  );
  const rest = async (method, route, body) => {
    const answer = await fetch(`http://127.0.0.1:${port}${route}`, {
      method,
      headers: { "X-API-Key": key, "Content-Type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    if (!answer.ok) throw new Error(`${method} ${route}: ${answer.status}`);
    return answer;
  };
  await waitFor(() => rest("GET", "/rest/system/ping").then(() => true, () => false), 30_000, "the tray's engine");
  await rest("PATCH", "/rest/config/options", LOCKED_OPTIONS);
  await rest("POST", "/rest/config/devices", { deviceID: SERVER, name: "Servidor", addresses: ["tcp://127.0.0.1:9"] });
  await rest("POST", "/rest/config/folders", {
    id: "companies",
    label: "Empreses",
    path: companies,
    fsWatcherDelayS: 1,
    devices: [{ deviceID: SERVER }],
  });
  // At rest as the application's engine is measured: the folder scanned whole and the engine idle (its
  // server never answers, so there is nothing to send or fetch).
  const notAtRest = async () => {
    const status = await (await rest("GET", "/rest/db/status?folder=companies")).json();
    if (status.state !== "idle") return `the tray's engine ${status.state}`;
    if (status.localFiles < FILES) return `the tray's engine knows ${status.localFiles} of ${FILES} files`;
    return null;
  };
  return { engine, port, key, notAtRest };
}

function writeTraySettings(home, port, key) {
  // One connection, to its own engine, connected at start.
  const settings = [
    "[tray]",
    "connections\\1\\label=bench",
    `connections\\1\\syncthingUrl=http://127.0.0.1:${port}`,
    `connections\\1\\apiKey=${key}`,
    "connections\\1\\autoConnect=true",
    "connections\\size=1",
    "",
  ].join("\n");
  writeFileSync(path.join(home.XDG_CONFIG_HOME, "syncthingtray.ini"), settings);
}

// Syncthing Tray's main window (its class names it; a helper window of 1x1 carries the same title).
function trayWindowMapped() {
  let tree;
  try {
    tree = execFileSync("xwininfo", ["-root", "-tree"], { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] });
  } catch {
    return false; // a window went away while xwininfo walked the tree: ask again
  }
  const line = tree.split("\n").find((l) => l.includes(`"${TRAY_TITLE}": ("syncthingtray"`));
  if (!line) return false;
  const id = line.trim().split(/\s+/)[0];
  const info = spawnSync("xwininfo", ["-id", id], { encoding: "utf8" }).stdout ?? "";
  return /Map State: IsViewable/.test(info);
}

const endGroup = (child) => {
  try {
    process.kill(-child.pid, "SIGTERM");
  } catch {
    // ended already
  }
};

async function syncthingTray({ hidden }) {
  const home = makeHome();
  const companies = makeCompanies(home);
  const { engine, port, key, notAtRest } = await trayEngine(home, companies);
  writeTraySettings(home, port, key);
  // Shown: its menu as a window. Hidden: the tray process alone, waiting for a tray (Xvfb has none).
  const args = [hidden ? "--wait" : "--windowed", "--new-instance"];
  const tray = spawn(TRAY, args, { env: home.env, stdio: "ignore", detached: true });
  try {
    if (!hidden) await waitFor(trayWindowMapped, 20_000, "Syncthing Tray's window");
    await waitFor(async () => (await notAtRest()) === null, 300_000, "the tray's engine to scan its folder");
    await sleep(SETTLE_MS);
    const before = await notAtRest();
    if (before) throw new Error(`not at rest before a measured span: ${before}`);
    const result = await measureIdle([tray.pid, engine.pid], port);
    const after = await notAtRest();
    if (after) throw new Error(`not at rest after a measured span: ${after}`);
    return result;
  } finally {
    endGroup(tray);
    endGroup(engine);
    await sleep(2000);
    home.remove();
  }
}

// Exec to mapped window: the application on a manual start (shown when the page reports ready), and the
// bare window (shown at once).
async function timeToMapped(command, args, env, title) {
  const begin = process.hrtime.bigint();
  const child = spawn(command, args, { env, stdio: "ignore" });
  try {
    await waitFor(() => xWindowState(title).mapped, 20_000, `${title} to map`);
    return Number(process.hrtime.bigint() - begin) / 1e6;
  } finally {
    child.kill("SIGTERM");
    await sleep(1500);
  }
}

async function appMapped() {
  const home = makeHome();
  try {
    return await timeToMapped(APP, [], home.env, TITLE);
  } finally {
    removeHomeAndEngines(home);
  }
}

async function bareMapped() {
  if (!mainScreenCopy) return NaN; // the application was not measured: nothing to show
  const home = makeHome();
  const page = path.join(home.root, "main-screen.html");
  writeFileSync(page, mainScreenCopy);
  try {
    // MiniBrowser titles its window after the page.
    return await timeToMapped(MINIBROWSER, [`file://${page}`], { ...home.env, ...BARE_ENV }, TITLE);
  } finally {
    home.remove();
  }
}

async function trayMapped() {
  const home = makeHome();
  writeTraySettings(home, await freePort(), "no-engine");
  try {
    const begin = process.hrtime.bigint();
    const tray = spawn(TRAY, ["--windowed", "--new-instance"], { env: home.env, stdio: "ignore", detached: true });
    try {
      await waitFor(trayWindowMapped, 20_000, "Syncthing Tray's window to map");
      return Number(process.hrtime.bigint() - begin) / 1e6;
    } finally {
      endGroup(tray);
      await sleep(1500);
    }
  } finally {
    home.remove();
  }
}

// --- the run ---

const median = (values) => {
  const sorted = values.filter((v) => v !== null && !Number.isNaN(v)).sort((a, b) => a - b);
  return sorted.length ? sorted[Math.floor(sorted.length / 2)] : NaN;
};

if (!existsSync(PAGE)) throw new Error(`build the page first (${PAGE})`);
const names = {
  shown: "application, shown",
  hidden: "application, hidden",
  otherShown: "other build, shown",
  otherHidden: "other build, hidden",
  batchShown: "application, waiting batch, shown",
  batchHidden: "application, waiting batch, hidden",
  otherBatchShown: "other build, waiting batch, shown",
  otherBatchHidden: "other build, waiting batch, hidden",
  bare: "bare WebKitGTK window",
  trayShown: "Syncthing Tray, window",
  trayHidden: "Syncthing Tray, tray",
};
// Each subject answers its results by name; the application's one set-up gives both of its own.
const subjects = {
  app: application,
  ...(OTHER_APP && {
    other: async () => {
      const { shown, hidden } = await application(OTHER_APP);
      return { otherShown: shown, otherHidden: hidden };
    },
  }),
  bare: async () => ({ bare: await bareWindow() }),
  // Only when named in IDLE_ONLY: the main screen on a client whose notice waits to be sent (the demo
  // office's "Forn Sala"), its card counting down and its file's badge pulsing, as the Parts ask.
  batch: async () => {
    const { shown, hidden } = await application(APP, WAITING_BATCH);
    return { batchShown: shown, batchHidden: hidden };
  },
  ...(OTHER_APP && {
    otherBatch: async () => {
      const { shown, hidden } = await application(OTHER_APP, WAITING_BATCH);
      return { otherBatchShown: shown, otherBatchHidden: hidden };
    },
  }),
  ...(HAS_TRAY && {
    trayShown: async () => ({ trayShown: await syncthingTray({ hidden: false }) }),
    trayHidden: async () => ({ trayHidden: await syncthingTray({ hidden: true }) }),
  }),
};
// IDLE_ONLY=app,trayShown (say) measures only those subjects.
const only = new Set(process.env.IDLE_ONLY?.split(",") ?? []);
for (const key of Object.keys(subjects)) {
  const named = only.has(key);
  if (only.size ? !named : key === "batch" || key === "otherBatch") delete subjects[key];
}
const mapped = {
  appMapped: appMapped,
  bareMapped: bareMapped,
  ...(HAS_TRAY && { trayMapped: trayMapped }),
};
const results = Object.fromEntries([...Object.keys(names), ...Object.keys(mapped)].map((key) => [key, []]));
for (let round = 0; round < ROUNDS; round++) {
  // Each round in another order, so that no subject always follows the same one.
  const order = Object.keys(subjects);
  for (let i = 0; i < round % order.length; i++) order.push(order.shift());
  for (const key of order) {
    for (const [name, result] of Object.entries(await subjects[key]())) {
      results[name].push(result);
      // Each figure as it comes, so that a run cut short still tells what it measured.
      const { cpu, ui, uss, nativeRss, connections, byName, office, frames } = result;
      process.stderr.write(`round ${round + 1} ${name}: ${JSON.stringify({ cpu, ui, uss: Math.round(uss), nativeRss: Math.round(nativeRss), connections, byName, office, frames })}\n`);
    }
  }
  for (const [key, measure] of Object.entries(mapped)) {
    results[key].push(await measure());
    process.stderr.write(`round ${round + 1} ${key}: ${results[key].at(-1).toFixed(0)} ms\n`);
  }
  process.stderr.write(`round ${round + 1}/${ROUNDS} done\n`);
}

const pick = (key, field) => median((results[key] ?? []).map((r) => r[field]));
const ratio = (a, b) => (a / b).toFixed(2);
const span = `${MEASURE_MS / 1000} s after ${SETTLE_MS / 1000} s settle, median of ${ROUNDS}`;
// Connections are scaled to 120 s, the span of the goal.
const per120 = (n) => ((n * 120_000) / MEASURE_MS).toFixed(1);
console.log(`idle over ${span}:`);
for (const [key, name] of Object.entries(names)) {
  if (!results[key].length) continue;
  const connections = pick(key, "connections");
  console.log(
    `  ${name.padEnd(24)} cpu ${pick(key, "cpu").toFixed(0)} ms, uss ${pick(key, "uss").toFixed(0)} MiB, ` +
      `interface ${pick(key, "ui").toFixed(0)} ms, main rss ${pick(key, "nativeRss").toFixed(0)} MiB, processes ${pick(key, "processes")}` +
      (Number.isNaN(connections) ? "" : `, engine connections opened ${connections} (${per120(connections)} per 120 s)`),
  );
  const names = [...new Set(results[key].flatMap((r) => Object.keys(r.byName)))];
  const split = names.map((n) => `${n} ${median(results[key].map((r) => r.byName[n] ?? 0)).toFixed(0)}`);
  console.log(`    cpu ms by process: ${split.join(", ")}`);
}
console.log(
  `ratio cpu to the bare window: shown ${ratio(pick("shown", "cpu"), pick("bare", "cpu"))}, ` +
    `hidden ${ratio(pick("hidden", "cpu"), pick("bare", "cpu"))} (goal: at most 1.2)`,
);
// The headline: the interface processes, engines left out (each side runs its own engine alike).
for (const [label, shown, hidden] of [["application", "shown", "hidden"], ["other build", "otherShown", "otherHidden"]]) {
  if (!results[shown].length) continue;
  // The bare window may spend nothing at all in a span (below the kernel's 10 ms tick): the figures say so.
  const parts = [
    `still main screen to the bare window ${ratio(pick(shown, "ui"), pick("bare", "ui"))} (${pick(shown, "ui")} ms to ${pick("bare", "ui")} ms; goal: at most 1.2)`,
  ];
  if (HAS_TRAY)
    parts.push(
      `shown to Tray's window ${ratio(pick(shown, "ui"), pick("trayShown", "ui"))} (goal: at most 2)`,
      `hidden to Tray's tray ${ratio(pick(hidden, "ui"), pick("trayHidden", "ui"))} (goal: at most 1)`,
    );
  console.log(`ratio interface cpu, ${label}: ${parts.join(", ")}`);
}
if (results.batchShown.length) {
  const parts = [];
  if (results.otherBatchShown.length)
    parts.push(
      `to the other build: shown ${ratio(pick("batchShown", "ui"), pick("otherBatchShown", "ui"))}, hidden ${ratio(pick("batchHidden", "ui"), pick("otherBatchHidden", "ui"))}`,
    );
  // The headline: the same program on a still screen.
  if (results.shown.length)
    parts.push(`shown to the still main screen ${ratio(pick("batchShown", "ui"), pick("shown", "ui"))} (${pick("batchShown", "ui")} ms to ${pick("shown", "ui")} ms; goal: at most 3)`);
  if (results.otherBatchShown.length && results.shown.length)
    parts.push(`other build shown to the still main screen ${ratio(pick("otherBatchShown", "ui"), pick("shown", "ui"))}`);
  if (results.trayHidden.length) parts.push(`hidden to Tray's tray ${ratio(pick("batchHidden", "ui"), pick("trayHidden", "ui"))}`);
  console.log(`ratio interface cpu, waiting batch: ${parts.join(", ") || "nothing to compare with"}`);
  // What one step of the pulse costs: the card's interface time above the still screen's, over the steps drawn
  // in the span (the card's second falls on a step, so its countdown is counted in).
  if (results.shown.length) {
    const steps = (MEASURE_MS / 1000) * PULSE_STEPS_PER_S;
    const perStep = (key) => `${((pick(key, "ui") - pick("shown", "ui")) / steps).toFixed(2)} ms`;
    const other = results.otherBatchShown.length ? `, other build ${perStep("otherBatchShown")}` : "";
    console.log(`interface cpu per pulse step (${PULSE_STEPS_PER_S} a second) above the still screen: application ${perStep("batchShown")}${other}`);
  }
}
if (HAS_TRAY) {
  console.log(
    `ratio cpu to Syncthing Tray: shown ${ratio(pick("shown", "cpu"), pick("trayShown", "cpu"))}, ` +
      `hidden ${ratio(pick("hidden", "cpu"), pick("trayHidden", "cpu"))} (goal: at most 1)`,
  );
  console.log(
    `ratio uss to Syncthing Tray: shown ${ratio(pick("shown", "uss"), pick("trayShown", "uss"))} (goal: at most 1.5), ` +
      `main rss ${ratio(pick("shown", "nativeRss"), pick("trayShown", "nativeRss"))} (goal: at most 1)`,
  );
}
console.log(`ratio uss to the bare window: shown ${ratio(pick("shown", "uss"), pick("bare", "uss"))}`);
const mappedText = Object.keys(mapped)
  .map((key) => `${key.replace("Mapped", "")} ${median(results[key]).toFixed(0)} ms`)
  .join(", ");
console.log(
  `exec to mapped window: ${mappedText}; ratio to the bare window ${ratio(median(results.appMapped), median(results.bareMapped))}` +
    (HAS_TRAY && results.trayMapped ? `, to Syncthing Tray ${ratio(median(results.appMapped), median(results.trayMapped))} (goal: at most 1.5)` : ""),
);
