// What the self-update's window tests share: packages signed with a key made for the run, a feed on
// loopback, 0.11.1 installed for the user of a private home, and the running versions of that home.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, readlinkSync } from "node:fs";
import { createServer } from "node:http";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { after } from "node:test";
import { invokeFromPage, launch, makeHome, removeHomeAndEngines, waitFor } from "../window/harness.mjs";

const SOURCE = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..");
export const NEXT_APP = process.env.DURNAVEL_NEXT_APP;
export const NEXT_VERSION = process.env.DURNAVEL_NEXT_VERSION;
export const ARCH = execFileSync("uname", ["-m"], { encoding: "utf8" }).trim();

// Packages the build in `buildDir` as `version`, signed with `secretKey`; returns the package's bytes.
export function makePackage(buildDir, out, version, secretKey, url) {
  execFileSync("bash", [path.join(SOURCE, "scripts/package.sh"), buildDir, out, secretKey], {
    env: { ...process.env, PACKAGE_VERSION: version, PACKAGE_URL: url },
    stdio: "ignore",
  });
  return {
    manifest: JSON.parse(readFileSync(path.join(out, "latest.json"), "utf8")),
    bytes: readFileSync(path.join(out, `durnavel-sync-${version}-linux-${ARCH}.tar.gz`)),
  };
}

// The running applications of `home` whose executable lies in versions/`version`.
export function runningVersionPids(home, version) {
  let pids = [];
  try {
    pids = execFileSync("pgrep", ["-x", "durnavel-sync"], { encoding: "utf8" }).trim().split("\n");
  } catch {
    return [];
  }
  const found = [];
  for (const pid of pids) {
    try {
      const environ = readFileSync(`/proc/${pid}/environ`, "utf8").split("\0");
      const exe = readlinkSync(`/proc/${pid}/exe`);
      if (environ.includes(`XDG_RUNTIME_DIR=${home.XDG_RUNTIME_DIR}`) && exe.endsWith(`/versions/${version}/durnavel-sync`)) found.push(Number(pid));
    } catch {
      // ended meanwhile
    }
  }
  return found;
}

// The running application of `home` whose executable lies in versions/`version`, or null.
export function runningVersionPid(home, version) {
  return runningVersionPids(home, version)[0] ?? null;
}

// The script an update leaves behind to start a failed version on trial again, for `home`'s installation.
export function relaunchScriptPids(home) {
  let pids = [];
  try {
    pids = execFileSync("pgrep", ["-f", "durnavel-sync-update"], { encoding: "utf8" }).trim().split("\n");
  } catch {
    return [];
  }
  const root = path.join(home.XDG_DATA_HOME, "durnavel-sync");
  return pids.filter((pid) => {
    try {
      return readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0").includes(root);
    } catch {
      return false; // ended meanwhile
    }
  });
}

// Ends every application of `home`, whatever version it runs, and first the script that would start a
// killed one on trial again (SIGKILL is a failure to it, as is a crash that comes meanwhile).
export function endApplications(home) {
  for (const pid of relaunchScriptPids(home)) {
    try {
      process.kill(Number(pid), "SIGKILL");
    } catch {
      // already gone
    }
  }
  for (const version of ["0.11.1", NEXT_VERSION]) {
    for (const pid of runningVersionPids(home, version)) {
      try {
        process.kill(pid, "SIGKILL");
      } catch {
        // already gone
      }
    }
  }
}

// A key for the run and a feed on loopback whose manifest and package can be swapped between steps.
export async function signedFeed(work, servers) {
  const publicKey = path.join(work, "key.pub");
  const secretKey = path.join(work, "key.sec");
  execFileSync("minisign", ["-G", "-W", "-p", publicKey, "-s", secretKey], { stdio: "ignore" });
  const feed = { manifest: null, bytes: null };
  const server = createServer((request, response) => {
    if (request.url === "/latest.json") response.end(JSON.stringify(feed.manifest));
    else if (request.url === "/package") response.end(feed.bytes);
    else response.writeHead(404).end();
  });
  servers.push(server);
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const base = `http://127.0.0.1:${server.address().port}`;
  return { feed, publicKey, secretKey, base, url: `${base}/package` };
}

// 0.11.1 installed with `--install` in a fresh home whose feed offers NEXT_VERSION; then that version
// installed from the page and started after 0.11.1 has ended. `env` joins the home's environment: a
// DURNAVEL_TEST_FAULT there breaks every start of NEXT_VERSION as it names (next_version_faults).
// Answers the home, the root and the launcher.
export async function updatedHome(homes, servers, env = {}) {
  assert.ok(NEXT_APP && NEXT_VERSION, "DURNAVEL_NEXT_APP and DURNAVEL_NEXT_VERSION name the newer build");
  const home = makeHome();
  homes.push(home);
  Object.assign(home.env, env);
  const work = path.join(home.root, "work");
  mkdirSync(work);
  const signed = await signedFeed(work, servers);
  const current = makePackage(path.dirname(process.env.DURNAVEL_APP), path.join(work, "current"), "0.11.1", signed.secretKey, signed.url);
  execFileSync("tar", ["-xzf", "-", "-C", work], { input: current.bytes });
  execFileSync(path.join(work, `durnavel-sync-0.11.1-linux-${ARCH}`, "durnavel-sync"), ["--install"], { env: home.env, stdio: "ignore" });
  const next = makePackage(path.dirname(NEXT_APP), path.join(work, "next"), NEXT_VERSION, signed.secretKey, signed.url);
  signed.feed.manifest = next.manifest;
  signed.feed.bytes = next.bytes;
  home.env.DURNAVEL_TEST_UPDATE_ENDPOINT = `${signed.base}/latest.json`;
  home.env.DURNAVEL_TEST_UPDATE_PUBKEY = Buffer.from(readFileSync(signed.publicKey)).toString("base64");
  const root = path.join(home.XDG_DATA_HOME, "durnavel-sync");
  const launcher = path.join(home.HOME, ".local/bin/durnavel-sync");

  const app = await launch({ home, binary: launcher });
  try {
    assert.deepEqual(await invokeFromPage(app.driver, "plugin:app|version"), { ok: true, value: "0.11.1" });
    invokeFromPage(app.driver, "update_now").catch(() => {}); // the process ends before it can answer
    await waitFor(() => runningVersionPid(home, NEXT_VERSION) !== null, 60_000, "the new version to start");
  } finally {
    await app.close();
  }
  assert.equal(readlinkSync(path.join(root, "current")), `versions/${NEXT_VERSION}`);
  return { home, root, launcher };
}

// The trial record of the installation at `root`, or null once there is none.
export function trialRecord(root) {
  const file = path.join(root, "on-trial");
  return existsSync(file) ? JSON.parse(readFileSync(file, "utf8")) : null;
}

// Whether the process `pid` still runs.
export function alive(pid) {
  try {
    process.kill(pid, 0);
    return !readFileSync(`/proc/${pid}/stat`, "utf8").includes(") Z ");
  } catch {
    return false;
  }
}

// The new version started after `ended` (a list of process ids): waits for it and answers its id.
export async function nextStart(home, ended, ms = 30_000) {
  let pid = null;
  await waitFor(() => {
    pid = runningVersionPid(home, NEXT_VERSION);
    return pid !== null && !ended.includes(pid);
  }, ms, "the new version to start again");
  return pid;
}

// The page's web processes among the descendants of the application `pid`.
export function webProcessesOf(pid) {
  const processes = execFileSync("ps", ["-o", "pid=,ppid=,args=", "-e"], { encoding: "utf8" })
    .trim()
    .split("\n")
    .map((line) => line.trim().match(/^(\d+)\s+(\d+)\s+(.*)$/))
    .filter(Boolean)
    .map(([, child, parent, args]) => ({ pid: Number(child), parent: Number(parent), args }));
  const family = new Set([pid]);
  for (let grown = true; grown; ) {
    grown = false;
    for (const p of processes) {
      if (family.has(p.parent) && !family.has(p.pid)) {
        family.add(p.pid);
        grown = true;
      }
    }
  }
  return processes.filter((p) => p.pid !== pid && family.has(p.pid) && /WebKitWebProcess/.test(p.args)).map((p) => p.pid);
}

// The log's text as a pattern, its dots taken literally.
export const logLine = (text) => new RegExp(text.replaceAll(".", "\\."));

// The homes and feeds a test file makes, ended with it: its applications, their engines, the servers.
export function endedAfterTests() {
  const made = { homes: [], servers: [] };
  after(() => {
    made.servers.forEach((s) => s.close());
    made.homes.forEach(endApplications);
    made.homes.forEach(removeHomeAndEngines);
  });
  return made;
}
