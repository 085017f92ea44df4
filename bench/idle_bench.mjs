// What the application costs while nothing happens: CPU of its whole process tree (window process, web
// processes, engine) over an idle span, the engine's TCP connections opened in that span, the tree's
// private memory, and the time from exec to the mapped window. Measured in interleaved rounds next to a
// bare WebKitGTK window (MiniBrowser) showing the same page, and next to Syncthing Tray where that package
// is installed. Prints medians and ratios.
//
// Run under a display and a session bus, as the window tests:
//   xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- \
//     env DURNAVEL_APP=$PWD/build/durnavel-sync node bench/idle_bench.mjs
// IDLE_SETTLE_S (30), IDLE_MEASURE_S (120) and IDLE_ROUNDS (3) shorten or lengthen a run.
import { execFileSync, spawn } from "node:child_process";
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { APP, appPid, invokeFromPage, launch, makeHome, sleep, waitFor, xWindowState } from "../tests/window/harness.mjs";

const HERE = path.dirname(fileURLToPath(import.meta.url));
const SETTLE_MS = Number(process.env.IDLE_SETTLE_S ?? 30) * 1000;
const MEASURE_MS = Number(process.env.IDLE_MEASURE_S ?? 120) * 1000;
const ROUNDS = Number(process.env.IDLE_ROUNDS ?? 3);
const FILES = 2000;
const TITLE = "Durnavel Sync";
const PAGE = path.join(path.dirname(APP), "dist", "index.html");
const MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";
// A server device that never answers: the folder is shared with it, as in an office set-up.
const SERVER = "AIR6LPZ-7K4PTTV-UXQSMUU-CPQ5YWH-OEDFIIQ-JUG777G-2YQXXR5-YD6AWQR";
const TICK_MS = 1000 / Number(execFileSync("getconf", ["CLK_TCK"], { encoding: "utf8" }));

// --- reading the kernel ---

function children() {
  const byParent = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (!byParent.has(ppid)) byParent.set(ppid, []);
      byParent.get(ppid).push(Number(entry));
    } catch {
      // ended meanwhile
    }
  }
  return byParent;
}

function tree(root) {
  const byParent = children();
  const all = [];
  const walk = (pid) => {
    all.push(pid);
    for (const child of byParent.get(pid) ?? []) walk(child);
  };
  walk(root);
  return all;
}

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

// Idle CPU of the tree under `root` (the tree is read again at the end, so that processes started
// meanwhile count) and the connections to `enginePort` opened during the span.
async function measureIdle(root, enginePort) {
  const before = cpuOf(tree(root));
  const known = enginePort ? engineConnections(enginePort) : new Set();
  const opened = new Set();
  const until = Date.now() + MEASURE_MS;
  while (Date.now() < until) {
    await sleep(250);
    if (enginePort) for (const c of engineConnections(enginePort)) if (!known.has(c)) opened.add(c);
  }
  const after = cpuOf(tree(root));
  let cpu = 0;
  for (const [pid, ms] of after) cpu += ms - (before.get(pid) ?? 0);
  const pids = tree(root);
  let uss = 0;
  for (const pid of pids) {
    try {
      uss += memoryOf(pid).uss;
    } catch {
      // ended meanwhile
    }
  }
  return { cpu, connections: enginePort ? opened.size : null, uss, nativeRss: memoryOf(root).rss, processes: pids.length };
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

async function application({ hidden }) {
  const home = makeHome();
  const companies = makeCompanies(home);
  const app = await launch({ home });
  try {
    const call = async (name, args) => {
      const answer = await invokeFromPage(app.driver, name, args);
      if (!answer.ok) throw new Error(`${name}: ${answer.value}`);
      return answer.value;
    };
    await call("st_ensure_running");
    await call("st_add_server_device", { deviceId: SERVER, name: "Servidor", addresses: ["tcp://127.0.0.1:9"] });
    await call("st_upsert_folder", { folderId: "companies", label: "Empreses", path: companies, serverDeviceId: SERVER });
    // The events of the main screen, which the sign-in screen shown here does not subscribe to: each poll
    // cycle then delivers its overview to the page, as it does for a signed-in user.
    for (const event of ["sync:overview", "sync:changed"]) await call("plugin:event|listen", { event });
    await call("ui_ready");
    await waitFor(() => xWindowState(TITLE).mapped, 10_000, "the window to show");
    if (hidden) {
      execFileSync("python3", [path.join(HERE, "..", "tests", "window", "x11_close.py"), TITLE]);
      await waitFor(() => !xWindowState(TITLE).mapped, 10_000, "the window to hide");
    }
    await sleep(SETTLE_MS);
    const port = Number(readFileSync(path.join(home.appData, "syncthing", ".gui-port"), "utf8"));
    return await measureIdle(appPid(home), port);
  } finally {
    await app.close();
    await sleep(2000);
    home.remove();
  }
}

async function bareWindow() {
  const home = makeHome();
  const browser = spawn(MINIBROWSER, [`file://${PAGE}`], { env: home.env, stdio: "ignore" });
  try {
    await sleep(SETTLE_MS);
    return await measureIdle(browser.pid, null);
  } finally {
    browser.kill("SIGTERM");
    await sleep(1000);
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
    home.remove();
  }
}

async function bareMapped() {
  const home = makeHome();
  try {
    // MiniBrowser titles its window after the page.
    return await timeToMapped(MINIBROWSER, [`file://${PAGE}`], home.env, TITLE);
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
const results = { shown: [], hidden: [], bare: [], appMapped: [], bareMapped: [] };
for (let round = 0; round < ROUNDS; round++) {
  results.shown.push(await application({ hidden: false }));
  results.hidden.push(await application({ hidden: true }));
  results.bare.push(await bareWindow());
  results.appMapped.push(await appMapped());
  results.bareMapped.push(await bareMapped());
  process.stderr.write(`round ${round + 1}/${ROUNDS} done\n`);
}

const pick = (list, key) => median(list.map((r) => r[key]));
const span = `${MEASURE_MS / 1000} s after ${SETTLE_MS / 1000} s settle, median of ${ROUNDS}`;
console.log(`idle CPU of the process tree per ${span}:`);
for (const [name, list] of [["application, shown", results.shown], ["application, hidden", results.hidden], ["bare WebKitGTK window", results.bare]]) {
  console.log(
    `  ${name.padEnd(22)} cpu ${pick(list, "cpu").toFixed(0)} ms, uss ${pick(list, "uss").toFixed(0)} MiB, ` +
      `main rss ${pick(list, "nativeRss").toFixed(0)} MiB, processes ${pick(list, "processes")}` +
      (list[0].connections === null ? "" : `, engine connections opened ${pick(list, "connections")}`),
  );
}
const bareCpu = pick(results.bare, "cpu");
console.log(`ratio cpu shown/bare ${(pick(results.shown, "cpu") / bareCpu).toFixed(2)}, hidden/bare ${(pick(results.hidden, "cpu") / bareCpu).toFixed(2)} (goal: at most 1.2)`);
console.log(`ratio uss shown/bare ${(pick(results.shown, "uss") / pick(results.bare, "uss")).toFixed(2)}`);
console.log(
  `exec to mapped window: application ${median(results.appMapped).toFixed(0)} ms, bare window ${median(results.bareMapped).toFixed(0)} ms, ratio ${(median(results.appMapped) / median(results.bareMapped)).toFixed(2)}`,
);
