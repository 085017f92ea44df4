// What the application costs while nothing happens: CPU of its whole process tree (window process, web
// processes, engine) over an idle span, the engine's TCP connections opened in that span, the tree's
// private memory, and the time from exec to the mapped window. Measured side by side: the contenders of a
// group are started at one moment and measured over the same spans, so that every figure of a round comes
// from programs alive at the same time and of the same age, and each ratio is taken within one round.
// A group holds the application on one screen (its main screen on a client's folder, still; or, in the
// group "card", on a client whose notice waits to be sent, its card counting down and its file's badge
// pulsing; or, in the group "syncing", while files come from the server, held slow by the server's
// bandwidth limit for as long as the run lasts, its arrows turning), a bare WebKitGTK window (MiniBrowser)
// showing a still copy of the main screen (group "main"),
// and Syncthing Tray where that package is installed: its window shown with --windowed, and its tray
// process alone waiting for a tray with --wait, each with its own engine set up the same way (same
// folder, same server device, same locked options). A group measures its rounds with the application's
// window shown, then again with the window closed (the application stays in the tray). Prints each
// figure and each ratio as min / median / max over the rounds. The office's stand-in listens on the one
// port the build's page asks, so a group holds one application; the waiting card and the syncing screen
// are compared with the still screen across groups, each through its own Syncthing Tray (without Tray, as
// the medians of the groups' own figures).
//
// The bare window shows a still copy of the application's main screen: the page as drawn on a client's
// folder once everything settled (its elements, the stylesheet inlined, no script), taken through the
// driver in the application's set-up for the group "main".
//
// Every span is at rest (but for the syncing screen's sync), or the run fails: the folder is in sync both ways (both engines idle and needing
// nothing, the server holding every file), the copy's footer says up to date with nothing turning or
// pulsing, and the still screen stands still (frames of its window alike) before and after each shown
// span. Syncthing Tray's engine is held to the same: its folder scanned whole and the engine idle before
// and after each span.
//
// Run under a display of 2560x1600 (a group's windows are placed apart on it, none covering another), a
// session bus and a keyring, as the window tests (a Release build for figures):
//   xvfb-run -a -s "-screen 0 2560x1600x24" dbus-run-session -- bash tests/support/with-keyring.sh \
//     env DURNAVEL_APP=$PWD/build-release/durnavel-sync node bench/idle_bench.mjs
// IDLE_SETTLE_S (30), IDLE_MEASURE_S (120) and IDLE_ROUNDS (3) shorten or lengthen a run; IDLE_ONLY picks
// groups (main, card, syncing; and other, otherCard, otherSyncing when IDLE_OTHER_APP names another build of the application,
// say before a change, measured in groups of its own beside the same contenders). IDLE_KEEP_COPY names a
// file for the main screen's copy; IDLE_HOLD_S keeps each group after each phase, to look at it meanwhile.
import { execFileSync, spawn } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { randomBytes } from "node:crypto";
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
const SYNCING = { still: false, syncing: true };
// The files the syncing screen waits for: at the server's 1 KiB/s each takes hours to arrive.
const SYNCING_FILES = 4;
const SYNCING_FILE_BYTES = 8 << 20;
const ARRIVAL_WINDOW_MS = 95_000;
const TITLE = "Durnavel Sync";
// The bare window's title, told apart from the application's.
const COPY_TITLE = "Durnavel Sync main screen copy";
const PAGE = path.join(path.dirname(APP), "dist", "index.html");
const MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";
// A server device that never answers: the folder is shared with it, as in an office set-up.
const SERVER = "AIR6LPZ-7K4PTTV-UXQSMUU-CPQ5YWH-OEDFIIQ-JUG777G-2YQXXR5-YD6AWQR";
const TRAY = "/usr/bin/syncthingtray";
const HAS_TRAY = existsSync(TRAY);
const OTHER_APP = process.env.IDLE_OTHER_APP;
// Each window's line in the X window tree: its title and, for Tray (whose helper windows share the
// title), its class.
const APP_WINDOW = `"${TITLE}": (`;
const COPY_WINDOW = `"${COPY_TITLE}": (`;
const TRAY_WINDOW = `"Syncthing Tray": ("syncthingtray"`;
// Where each window of a group stands on the screen, apart from the others.
const PLACES = { app: [0, 0], bare: [1120, 0], trayShown: [0, 780] };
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


// Idle CPU of each contender's trees (read again at the end, so that processes started meanwhile count)
// and the connections to its engine opened during the span, all over one span: every contender is read
// at the same moments. A contender's first root is the one whose own memory is the native RSS.
async function measureSideBySide(contenders) {
  const treesOf = (c) => c.roots().flatMap(tree);
  const before = contenders.map((c) => cpuOf(treesOf(c)));
  const known = contenders.map((c) => (c.port ? engineConnections(c.port) : new Set()));
  const opened = contenders.map(() => new Set());
  const until = Date.now() + MEASURE_MS;
  while (Date.now() < until) {
    await sleep(250);
    contenders.forEach((c, i) => {
      if (c.port) for (const link of engineConnections(c.port)) if (!known[i].has(link)) opened[i].add(link);
    });
  }
  const after = contenders.map((c) => cpuOf(treesOf(c)));
  return contenders.map((c, i) => {
    let cpu = 0;
    const byName = {};
    for (const [pid, ms] of after[i]) {
      const spent = ms - (before[i].get(pid) ?? 0);
      cpu += spent;
      const name = nameOf(pid);
      byName[name] = (byName[name] ?? 0) + spent;
    }
    const pids = treesOf(c);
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
    const nativeRss = memoryOf(c.roots()[0]).rss;
    return { cpu, ui, byName, connections: c.port ? opened[i].size : null, uss, nativeRss, processes: pids.length };
  });
}

// --- windows on the screen ---

// The largest top-level X window whose line in the window tree holds `match` (a toolkit's helper
// windows may share a title): its id and geometry, or null.
function windowOf(match) {
  let children;
  try {
    children = execFileSync("xwininfo", ["-root", "-children"], { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] });
  } catch {
    return null; // a window went away while xwininfo read the tree: ask again
  }
  let found = null;
  for (const line of children.split("\n")) {
    if (!line.includes(match)) continue;
    const geometry = /(\d+)x(\d+)\+(-?\d+)\+(-?\d+)/.exec(line);
    if (!geometry) continue;
    const [width, height, x, y] = geometry.slice(1).map(Number);
    if (!found || width * height > found.width * found.height) found = { id: line.trim().split(/\s+/)[0], width, height, x, y };
  }
  return found;
}

function isShown(window) {
  try {
    const info = execFileSync("xwininfo", ["-id", window.id], { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] });
    return /Map State: IsViewable/.test(info);
  } catch {
    return false;
  }
}

const windowShown = (match) => {
  const window = windowOf(match);
  return Boolean(window && window.width > 10 && isShown(window));
};

// Waits for the window to show, then moves it to `x`, `y` (there is no window manager to place it).
async function placeWindow(match, [x, y], what) {
  await waitFor(() => windowShown(match), 30_000, what);
  execFileSync("python3", [path.join(HERE, "x11_move.py"), windowOf(match).id, String(x), String(y)]);
  await waitFor(() => {
    const window = windowOf(match);
    return window?.x === x && window?.y === y;
  }, 10_000, `${what} to move`);
}

function makeCompanies(home) {
  const dir = path.join(home.root, "companies");
  for (let i = 0; i < FILES; i++) {
    const client = path.join(dir, `Client ${i % 20}`);
    mkdirSync(client, { recursive: true });
    writeFileSync(path.join(client, `Factura ${i}.pdf`), `document ${i}\n`);
  }
  return dir;
}

// --- the contenders ---
// Each contender: `prepare` (what may take its own time), `start` (all of a group at one moment), `ready`
// (until at rest), and then `roots`, `port` (its engine's), `notAtRest`, and `stop`.

// The application of a computer set up for the office, as a user starts it by hand: set up once through a
// driven session as the device set-up does it (the office's session stored, the engine sharing the folder
// with the office's file server, the set-up record the page keeps), the folder synced with the server,
// then ended, engine and all, and started again without the driver. The page then shows its main screen
// on a client's folder, everything in sync, against the office's stand-in and its file server.
function application(binary, { client = CLIENT, still = true, syncing = false } = {}) {
  const home = makeHome();
  const state = tempDir();
  let office = null;
  let child = null;
  const contender = {
    key: "app",
    still,
    port: null,
    async prepare() {
      const companies = makeCompanies(home);
      office = await startOffice({ state: state.path, args: ["--port", OFFICE_PORT] });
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
      if (syncing) await startSlowSync(office, client);
    },
    start() {
      child = spawn(binary, [], { env: home.env, stdio: "ignore" });
    },
    async ready() {
      await placeWindow(APP_WINDOW, PLACES.app, "the window to show");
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
      if (still) await contender.untilStill();
      contender.port = Number(readFileSync(path.join(home.appData, "syncthing", ".gui-port"), "utf8"));
    },
    roots: () => [child.pid],
    notAtRest: () => (syncing ? notSyncing(home, office) : notAtRest(home, office)),
    // While shown: null when its window's frames are alike, else the folder that keeps them.
    moving: () => framesWhileMoving(windowOf(APP_WINDOW)),
    untilStill: () => untilScreenStill(windowOf(APP_WINDOW), 2 * ARRIVAL_WINDOW_MS, "the main screen to stand still"),
    // What the page asked the office during `during`, by path: an idle span asks little.
    async officeAsks(during) {
      const since = (await office.control("/log")).json.length;
      await during();
      const asked = {};
      for (const e of (await office.control("/log")).json.slice(since)) asked[e.path] = (asked[e.path] ?? 0) + 1;
      return asked;
    },
    async hide() {
      execFileSync("python3", [path.join(HERE, "..", "tests", "window", "x11_close.py"), TITLE]);
      await waitFor(() => !xWindowState(TITLE).mapped, 10_000, "the window to hide");
    },
    // The application's log goes with its home: kept beside a failure.
    keepLog(error) {
      const kept = path.join(mkdtempSync(path.join(tmpdir(), "idle-failed-")), "application.log");
      writeFileSync(kept, home.log());
      const ran = child && child.exitCode === null && child.signalCode === null;
      error.message += ` (the application's log: ${kept}; it ${ran ? "still ran" : `had ended: ${child?.exitCode ?? child?.signalCode}`})`;
    },
    async stop() {
      child?.kill("SIGTERM");
      await sleep(2000);
      // The window's end leaves the engine running (a later start adopts it): end it too.
      removeHomeAndEngines(home);
      await office?.stop();
      state.remove();
    },
  };
  return contender;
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

// The server's engine, which the office's stand-in runs.
async function serverEngine(office) {
  const server = (await office.control("/engine")).json;
  const rest = async (method, route, body) => {
    const answer = await fetch(`${server.guiAddress}${route}`, {
      method,
      headers: { "X-API-Key": server.apiKey, "Content-Type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    if (!answer.ok) throw new Error(`${method} ${route}: ${answer.status}`);
  };
  return { server, rest };
}

// New files on the server in the client's folder, sent at 1 KiB/s (the engines are on one machine, so
// the limit must cover the LAN): the computer syncs them for as long as the run lasts.
async function startSlowSync(office, client) {
  const { server, rest } = await serverEngine(office);
  await rest("PATCH", "/rest/config/options", { maxSendKbps: 1, limitBandwidthInLan: true });
  for (let i = 0; i < SYNCING_FILES; i++)
    writeFileSync(path.join(server.folderPath, client, `Escaneig ${i}.pdf`), randomBytes(SYNCING_FILE_BYTES));
  await rest("POST", `/rest/db/scan?folder=${encodeURIComponent(server.folderId)}`);
}

// Whether the syncing screen's sync runs: connected, this computer's engine needing the server's new
// files and fetching them. Answers what is not so, or null.
async function notSyncing(home, office) {
  const { server } = await serverEngine(office);
  const local = localEngine(home);
  const mine = await local("/rest/db/status?folder=" + encodeURIComponent(server.folderId));
  if (mine.state !== "syncing" || mine.needTotalItems === 0) return `this computer's engine ${mine.state}, needs ${mine.needTotalItems}`;
  const links = await local("/rest/system/connections");
  if (!links.connections?.[server.deviceId]?.connected) return "the server is not connected";
  return null;
}

// Three frames of a window over 0.7 s (a turning icon or a pulsing badge changes them): null when they
// are alike, else the folder that keeps them to look at.
async function framesWhileMoving(window) {
  if (!window) throw new Error("the window to look at is gone");
  const dir = mkdtempSync(path.join(tmpdir(), "idle-frames-"));
  const frames = [];
  const area = [window.x, window.y, window.width, window.height].map(String);
  for (const wait of [0, 300, 400]) {
    await sleep(wait);
    const file = path.join(dir, `frame-${frames.length}.ppm`);
    execFileSync("python3", [path.join(HERE, "screen_frame.py"), file, ...area]);
    frames.push(file);
  }
  const [first, ...rest] = frames.map((f) => readFileSync(f));
  if (rest.some((frame) => !frame.equals(first))) return dir;
  rmSync(dir, { recursive: true, force: true });
  return null;
}

// A measured screen must stand still: a moving one fails the run.
async function screenStill(window, what) {
  const moving = await framesWhileMoving(window);
  if (moving) throw new Error(`${what}: the screen moves (frames in ${moving})`);
}

async function untilScreenStill(window, ms, what) {
  let moving = null;
  await waitFor(async () => {
    if (moving) rmSync(moving, { recursive: true, force: true });
    moving = await framesWhileMoving(window);
    return moving === null;
  }, ms, what);
}

// IDLE_HOLD_S keeps a group as it is after each phase for that long, its processes named, to look at with
// other tools (perf, strace).
async function hold(what, contenders) {
  const seconds = Number(process.env.IDLE_HOLD_S ?? 0);
  if (!seconds) return;
  const pids = contenders.flatMap((c) => c.roots().flatMap(tree)).map((pid) => `${pid} ${nameOf(pid)}`);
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
    .replace(/<link[^>]*rel="stylesheet"[^>]*href="\/([^"]+)"[^>]*>/g, (_, href) => `<style>${readFileSync(path.join(assets, href), "utf8")}</style>`)
    .replace(/<title>[^<]*<\/title>/, `<title>${COPY_TITLE}</title>`);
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

// A bare WebKitGTK window showing the still copy of the main screen (taken by the application's set-up,
// which comes first in its group).
function bareWindow() {
  const home = makeHome();
  let browser = null;
  return {
    key: "bare",
    port: null,
    prepare() {
      if (!mainScreenCopy) throw new Error("the bare window shows the application's main screen: set the application up first");
      writeFileSync(path.join(home.root, "main-screen.html"), mainScreenCopy);
    },
    start() {
      browser = spawn(MINIBROWSER, [`file://${path.join(home.root, "main-screen.html")}`], { env: { ...home.env, ...BARE_ENV }, stdio: "ignore" });
    },
    async ready() {
      await placeWindow(COPY_WINDOW, PLACES.bare, "the bare window");
      await screenStill(windowOf(COPY_WINDOW), "the bare window");
    },
    roots: () => [browser.pid],
    notAtRest: async () => null,
    async stop() {
      browser?.kill("SIGTERM");
      await sleep(1000);
      home.remove();
    },
  };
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

// An engine of Syncthing Tray's own, started by hand on `home` (the same each time: its set-up is kept).
function spawnTrayEngine(home, port, key) {
  return spawn(
    "syncthing",
    ["serve", "--no-browser", "--no-restart", `--home=${path.join(home.root, "tray-engine")}`, `--gui-address=127.0.0.1:${port}`],
    { env: { ...home.env, STGUIAPIKEY: key, STNODEFAULTFOLDER: "1", STNOUPGRADE: "1" }, stdio: "ignore", detached: true },
  );
}

function trayEngineRest(port, key) {
  return async (method, route, body) => {
    const answer = await fetch(`http://127.0.0.1:${port}${route}`, {
      method,
      headers: { "X-API-Key": key, "Content-Type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    if (!answer.ok) throw new Error(`${method} ${route}: ${answer.status}`);
    return answer;
  };
}

// Sets Tray's engine up as the application sets up its engine, then ends it (its group starts it again).
async function setUpTrayEngine(home, companies, port, key) {
  const engine = spawnTrayEngine(home, port, key);
  try {
    const rest = trayEngineRest(port, key);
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
    await waitFor(async () => (await trayEngineNotAtRest(rest)) === null, 300_000, "the tray's engine to scan its folder");
  } finally {
    endGroup(engine);
    await waitFor(() => engine.exitCode !== null || engine.signalCode !== null, 30_000, "the tray's engine to end");
  }
}

// At rest as the application's engine is measured: the folder scanned whole and the engine idle (its
// server never answers, so there is nothing to send or fetch).
async function trayEngineNotAtRest(rest) {
  const status = await (await rest("GET", "/rest/db/status?folder=companies")).json();
  if (status.state !== "idle") return `the tray's engine ${status.state}`;
  if (status.localFiles < FILES) return `the tray's engine knows ${status.localFiles} of ${FILES} files`;
  return null;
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

const endGroup = (child) => {
  try {
    process.kill(-child.pid, "SIGTERM");
  } catch {
    // ended already
  }
};

// Syncthing Tray with an engine of its own: shown, its menu as a window; hidden, the tray process alone,
// waiting for a tray (Xvfb has none).
function syncthingTray({ hidden }) {
  const home = makeHome();
  let port = 0;
  let key = "";
  let engine = null;
  let tray = null;
  return {
    key: hidden ? "trayHidden" : "trayShown",
    port: null,
    async prepare() {
      port = await freePort();
      key = `bench-${process.pid}-${port}`;
      await setUpTrayEngine(home, makeCompanies(home), port, key);
      writeTraySettings(home, port, key);
    },
    start() {
      engine = spawnTrayEngine(home, port, key);
      tray = spawn(TRAY, [hidden ? "--wait" : "--windowed", "--new-instance"], { env: home.env, stdio: "ignore", detached: true });
    },
    async ready() {
      if (!hidden) await placeWindow(TRAY_WINDOW, PLACES.trayShown, "Syncthing Tray's window");
      const rest = trayEngineRest(port, key);
      await waitFor(() => rest("GET", "/rest/system/ping").then(() => true, () => false), 30_000, "the tray's engine");
      await waitFor(async () => (await trayEngineNotAtRest(rest)) === null, 300_000, "the tray's engine to scan its folder");
      this.port = port;
    },
    roots: () => [tray.pid, engine.pid],
    notAtRest: () => trayEngineNotAtRest(trayEngineRest(port, key)),
    async stop() {
      if (tray) endGroup(tray);
      if (engine) endGroup(engine);
      await sleep(2000);
      home.remove();
    },
  };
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
    return await timeToMapped(MINIBROWSER, [`file://${page}`], { ...home.env, ...BARE_ENV }, COPY_TITLE);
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
      await waitFor(() => windowShown(TRAY_WINDOW), 20_000, "Syncthing Tray's window to map");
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

// The rounds of one phase: every contender measured over the same spans, each at rest before and after
// (a still screen that moved during its span has its round measured again, at most twice more).
async function measureRounds(group, phase, contenders, into) {
  const app = contenders.find((c) => c.key === "app");
  const stillShown = phase === "shown" && app.still;
  const checkAtRest = async (when) => {
    for (const c of contenders) {
      const why = await c.notAtRest();
      if (why) throw new Error(`not at rest ${when} a measured span: ${c.key}: ${why}`);
    }
  };
  for (let round = 1; round <= ROUNDS; round++) {
    for (let attempt = 1; ; attempt++) {
      await waitFor(async () => (await app.notAtRest()) === null, 60_000, "the folder to be at rest");
      if (stillShown) await app.untilStill();
      await checkAtRest("before");
      let figures = null;
      const office = await app.officeAsks(async () => {
        figures = await measureSideBySide(contenders);
      });
      await checkAtRest("after");
      // A screen in motion by design tells where its frames are, to look at.
      const frames = phase === "shown" ? await app.moving() : null;
      if (stillShown && frames) {
        if (attempt === 3) throw new Error(`the main screen moved during each of its spans (frames in ${frames})`);
        process.stderr.write(`the main screen moved during its span (frames in ${frames}): the round is measured again\n`);
        continue;
      }
      contenders.forEach((c, i) => {
        const figure = c.key === "app" ? { ...figures[i], office, frames } : figures[i];
        (into[c.key] ??= []).push(figure);
        // Each figure as it comes, so that a run cut short still tells what it measured.
        const { cpu, ui, uss, nativeRss, connections, byName } = figure;
        const shown = { cpu, ui, uss: Math.round(uss), nativeRss: Math.round(nativeRss), connections, byName };
        if (c.key === "app") Object.assign(shown, { office, frames });
        process.stderr.write(`${group} ${phase} round ${round} ${c.key}: ${JSON.stringify(shown)}\n`);
      });
      break;
    }
  }
}

// One group: its contenders set up one after the other, started at one moment, measured in the same
// rounds with the application's window shown, then closed. Answers the figures by phase and contender,
// one per round.
async function runGroup(key, group) {
  const app = group.app();
  const contenders = [app, ...(group.bare ? [bareWindow()] : []), ...(HAS_TRAY ? [syncthingTray({ hidden: false }), syncthingTray({ hidden: true })] : [])];
  const figures = { shown: {}, hidden: {} };
  try {
    for (const c of contenders) await c.prepare();
    for (const c of contenders) c.start();
    const startedAt = Date.now();
    await Promise.all(contenders.map((c) => c.ready()));
    figures.readyAfterS = (Date.now() - startedAt) / 1000;
    process.stderr.write(`${key}: every contender at rest ${figures.readyAfterS.toFixed(0)} s after their common start\n`);
    await sleep(SETTLE_MS);
    await measureRounds(key, "shown", contenders, figures.shown);
    await hold(`${key}, shown`, contenders);
    await app.hide();
    await sleep(SETTLE_MS);
    // The bare window and Tray's window have nothing to hide: the hidden application beside Tray's tray.
    await measureRounds(key, "hidden", contenders.filter((c) => c.key === "app" || c.key === "trayHidden"), figures.hidden);
    await hold(`${key}, hidden`, contenders);
    return figures;
  } catch (error) {
    app.keepLog(error);
    throw error;
  } finally {
    for (const c of contenders) await c.stop();
  }
}

if (!existsSync(PAGE)) throw new Error(`build the page first (${PAGE})`);
const GROUPS = {
  main: { label: "main screen", app: () => application(APP), bare: true },
  card: { label: "waiting card", app: () => application(APP, WAITING_BATCH) },
  syncing: { label: "syncing screen", app: () => application(APP, SYNCING) },
  ...(OTHER_APP && {
    other: { label: "other build, main screen", app: () => application(OTHER_APP), bare: true },
    otherCard: { label: "other build, waiting card", app: () => application(OTHER_APP, WAITING_BATCH) },
    otherSyncing: { label: "other build, syncing screen", app: () => application(OTHER_APP, SYNCING) },
  }),
};
// IDLE_ONLY=main (say) runs only that group.
const only = new Set(process.env.IDLE_ONLY?.split(",") ?? []);
const results = {};
for (const [key, group] of Object.entries(GROUPS)) if (!only.size || only.has(key)) results[key] = await runGroup(key, group);

const mapped = { app: appMapped, bare: bareMapped, ...(HAS_TRAY && { tray: trayMapped }) };
const mappedMs = Object.fromEntries(Object.keys(mapped).map((key) => [key, []]));
for (let round = 1; round <= ROUNDS; round++) {
  for (const [key, measure] of Object.entries(mapped)) {
    mappedMs[key].push(await measure());
    process.stderr.write(`round ${round} ${key} mapped: ${mappedMs[key].at(-1).toFixed(0)} ms\n`);
  }
}

// --- the report: min / median / max over the rounds ---

const finite = (values) => values.filter((v) => v !== null && Number.isFinite(v)).sort((a, b) => a - b);
const median = (values) => {
  const sorted = finite(values);
  return sorted.length ? sorted[Math.floor(sorted.length / 2)] : NaN;
};
const spread = (values, digits = 0) => {
  const sorted = finite(values);
  if (!sorted.length) return "n/a";
  return [sorted[0], median(sorted), sorted.at(-1)].map((v) => v.toFixed(digits)).join(" / ");
};
// Within each round, the ratio of two contenders' figures.
const perRound = (a, b, field) => (a && b ? a.map((figure, i) => figure[field] / b[i][field]) : []);
// Connections are scaled to 120 s, the span of the goal.
const per120 = (n) => (n * 120_000) / MEASURE_MS;
const LABELS = { app: "application", bare: "bare WebKitGTK window", trayShown: "Syncthing Tray, window", trayHidden: "Syncthing Tray, tray" };

console.log(`idle, side by side: ${ROUNDS} rounds of ${MEASURE_MS / 1000} s after ${SETTLE_MS / 1000} s settle; min / median / max over the rounds`);
for (const [key, figures] of Object.entries(results)) {
  console.log(`group "${GROUPS[key].label}": contenders started together, all at rest ${figures.readyAfterS.toFixed(0)} s later`);
  for (const phase of ["shown", "hidden"]) {
    for (const [who, rounds] of Object.entries(figures[phase])) {
      const of = (field) => rounds.map((r) => r[field]);
      const connections = of("connections");
      console.log(
        `  ${phase.padEnd(6)} ${LABELS[who].padEnd(24)} cpu ${spread(of("cpu"))} ms, interface ${spread(of("ui"))} ms, ` +
          `uss ${spread(of("uss"))} MiB, main rss ${spread(of("nativeRss"))} MiB, processes ${median(of("processes"))}` +
          (connections[0] === null ? "" : `, engine connections opened ${spread(connections)} (${spread(connections.map(per120), 1)} per 120 s)`),
      );
      const names = [...new Set(rounds.flatMap((r) => Object.keys(r.byName)))];
      console.log(`           cpu ms by process (medians): ${names.map((n) => `${n} ${median(rounds.map((r) => r.byName[n] ?? 0)).toFixed(0)}`).join(", ")}`);
    }
  }
  const { shown, hidden } = figures;
  const ratios = (a, b) => `whole tree ${spread(perRound(a, b, "cpu"), 2)}, interface ${spread(perRound(a, b, "ui"), 2)}, uss ${spread(perRound(a, b, "uss"), 2)}`;
  const screen = GROUPS[key].label;
  if (shown.trayShown) console.log(`  ratio ${screen} shown to Tray's window: ${ratios(shown.app, shown.trayShown)} (goal: interface at most 2)`);
  if (hidden.trayHidden) console.log(`  ratio ${screen} hidden to Tray's tray: ${ratios(hidden.app, hidden.trayHidden)} (goal: interface at most 1)`);
  // The bare window may spend nothing at all in a span (below the kernel's 10 ms tick): its figures above say so.
  if (shown.bare) console.log(`  ratio ${screen} shown to the bare window: ${ratios(shown.app, shown.bare)} (goal: interface at most 1.2)`);
}

// Across groups, each group's Tray stands between: the ratio of the two groups' medians to their own Tray.
// Without Tray, the ratio of the groups' own medians.
const throughTray = (a, b, field) => {
  const ratio = (group) =>
    HAS_TRAY
      ? median(perRound(results[group]?.shown.app, results[group]?.shown.trayShown, field))
      : median(results[group]?.shown.app.map((r) => r[field]) ?? []);
  return (ratio(a) / ratio(b)).toFixed(2);
};
const across = (a, b) => `whole tree ${throughTray(a, b, "cpu")}, interface ${throughTray(a, b, "ui")}, uss ${throughTray(a, b, "uss")}`;
if (HAS_TRAY && results.card && results.main) {
  console.log(`ratio waiting card to the still main screen, shown, through each group's Tray window: ${across("card", "main")} (goal: interface at most 3)`);
  // What one step of the pulse costs: the card's interface time above the still screen's, over the steps
  // drawn in the span (the card's second falls on a step, so its countdown is counted in).
  const steps = (MEASURE_MS / 1000) * PULSE_STEPS_PER_S;
  const ui = (group) => median(results[group].shown.app.map((r) => r.ui));
  console.log(`interface cpu per pulse step (${PULSE_STEPS_PER_S} a second) above the still screen, medians across groups: ${((ui("card") - ui("main")) / steps).toFixed(2)} ms`);
}
const through = HAS_TRAY ? "through each group's Tray window" : "medians of each group (no Tray here)";
if (results.syncing && results.main) {
  console.log(`ratio syncing screen to the still main screen, shown, ${through}: ${across("syncing", "main")} (goal: interface at most 3)`);
}
if (results.otherSyncing && results.syncing) console.log(`ratio other build to the application, syncing screen shown, ${through}: ${across("otherSyncing", "syncing")}`);
if (!HAS_TRAY && results.other && results.main) console.log(`ratio other build to the application, main screen shown, ${through}: ${across("other", "main")}`);
if (HAS_TRAY && results.other && results.main) console.log(`ratio other build to the application, main screen shown, through Tray: ${across("other", "main")}`);
if (HAS_TRAY && results.otherCard && results.card) console.log(`ratio other build to the application, waiting card shown, through Tray: ${across("otherCard", "card")}`);

const mappedText = Object.entries(mappedMs).map(([key, ms]) => `${key} ${spread(ms)} ms`).join(", ");
const mappedRatio = (a, b) => (median(mappedMs[a]) / median(mappedMs[b])).toFixed(2);
console.log(
  `exec to mapped window: ${mappedText}; ratio of medians to the bare window ${mappedRatio("app", "bare")}` +
    (HAS_TRAY ? `, to Syncthing Tray ${mappedRatio("app", "tray")} (goal: at most 1.5)` : ""),
);
