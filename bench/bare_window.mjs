// What the benches of drawing options share: a page in a bare WebKitGTK window drawing as the application does
// (no compositing, no memory watch), the CPU and context switches of the window's process tree, and options
// measured in interleaved rounds.
import { execFileSync, spawn } from "node:child_process";
import { readFileSync, readdirSync } from "node:fs";
import { tree } from "./process_tree.mjs";

const MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";
const BARE_ENV = { WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR: "1", WEBKIT_DISABLE_COMPOSITING_MODE: "1" };
const SETTLE_MS = 5000;
const TICK_MS = 1000 / Number(execFileSync("getconf", ["CLK_TCK"], { encoding: "utf8" }));

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
export const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// CPU milliseconds and context switches of the processes, all threads.
function usage(pids) {
  let cpu = 0;
  let switches = 0;
  for (const pid of pids) {
    try {
      const fields = readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].split(" ");
      cpu += (Number(fields[11]) + Number(fields[12])) * TICK_MS;
      for (const task of readdirSync(`/proc/${pid}/task`)) {
        const status = readFileSync(`/proc/${pid}/task/${task}/status`, "utf8");
        for (const m of status.matchAll(/ctxt_switches:\s+(\d+)/g)) switches += Number(m[1]);
      }
    } catch {
      // ended meanwhile
    }
  }
  return { cpu, switches };
}

// Opens the page `file` in a bare window, lets it settle, and gives `work` the window's process id; the window
// is closed after.
export async function inBareWindow(file, work) {
  const browser = spawn(MINIBROWSER, [`file://${file}`], { env: { ...process.env, ...BARE_ENV }, stdio: "ignore" });
  try {
    await sleep(SETTLE_MS);
    return await work(browser.pid);
  } finally {
    browser.kill("SIGTERM");
    await sleep(1000);
  }
}

// CPU milliseconds and context switches per second of the window's process tree over `measureMs`.
export async function windowCost(pid, measureMs) {
  const before = usage(tree(pid));
  await sleep(measureMs);
  const after = usage(tree(pid));
  const perSecond = (key) => ((after[key] - before[key]) * 1000) / measureMs;
  // A thread that ended meanwhile takes its switches with it: a still window may count fewer at the end.
  return { cpu: perSecond("cpu"), switches: Math.max(0, perSecond("switches")) };
}

// Each option measured once a round, the order turned by one each round; the results by option.
export async function interleavedRounds(names, rounds, measure) {
  const results = Object.fromEntries(names.map((n) => [n, []]));
  for (let round = 0; round < rounds; round++) {
    const order = [...names];
    for (let i = 0; i < round % order.length; i++) order.push(order.shift());
    for (const name of order) {
      const result = await measure(name);
      results[name].push(result);
      process.stderr.write(`round ${round + 1} ${name}: ${result.cpu.toFixed(1)} ms/s, ${result.switches.toFixed(0)} switches/s\n`);
    }
  }
  return results;
}
