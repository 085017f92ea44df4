// One real syncthing process in its own home: generated and locked down before its first start (no
// discovery, relays, NAT or UPnP, no upgrades or usage reports, one fixed loopback listener), run in its own
// process group with its API key in the environment, and driven through its REST API.
import { spawn, execFileSync } from "node:child_process";
import { existsSync, mkdirSync, openSync, closeSync, readFileSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { join } from "node:path";

export const SYNCTHING = process.env.DURNAVEL_SYNCTHING || "syncthing";

// A port that nothing listens on at the moment on 127.0.0.1.
export function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// The option values that keep the engine on loopback, written into a freshly generated configuration.
export function lockedDownOptions(listenPort) {
  return {
    listenAddresses: [`tcp://127.0.0.1:${listenPort}`],
    globalAnnounceEnabled: false,
    localAnnounceEnabled: false,
    relaysEnabled: false,
    natEnabled: false,
    urAccepted: -1,
    autoUpgradeIntervalH: 0,
    crashReportingEnabled: false,
    startBrowser: false,
    reconnectionIntervalS: 2,
  };
}

// Rewrites the options element of a generated config.xml with the given values (scalars only; a list
// replaces every element of its name).
export function lockDownConfigXml(xml, options) {
  const open = xml.indexOf("<options>");
  const close = xml.indexOf("</options>");
  if (open < 0 || close < open) throw new Error("config.xml has no options element");
  let section = xml.slice(open, close);
  for (const [name, value] of Object.entries(options)) {
    const element = name === "listenAddresses" ? "listenAddress" : name;
    const values = Array.isArray(value) ? value : [value];
    const pattern = new RegExp(`[ \\t]*<${element}>[^<]*</${element}>\\n?`, "g");
    const indent = (section.match(new RegExp(`([ \\t]*)<${element}>`)) || [, "        "])[1];
    const lines = values.map((v) => `${indent}<${element}>${v}</${element}>\n`).join("");
    if (!pattern.test(section)) throw new Error(`config.xml has no ${element} option`);
    let first = true;
    section = section.replace(pattern, () => (first ? ((first = false), lines) : ""));
  }
  return xml.slice(0, open) + section + xml.slice(close);
}

export class Syncthing {
  // home: the engine's folder; guiPort, apiKey, listenPort: fixed for this run.
  constructor({ home, guiPort, apiKey, listenPort, logFile = join(home, "engine.log") }) {
    Object.assign(this, { home, guiPort, apiKey, listenPort, logFile });
    this.child = null;
    this.exited = null;
  }

  get guiAddress() {
    return `http://127.0.0.1:${this.guiPort}`;
  }

  // Generates keys and configuration on the first start, locks the configuration down, starts the engine
  // and waits until it answers.
  async start({ readyWithinMs = 60_000 } = {}) {
    mkdirSync(this.home, { recursive: true, mode: 0o700 });
    const config = join(this.home, "config.xml");
    if (!existsSync(config)) {
      execFileSync(SYNCTHING, ["generate", `--home=${this.home}`, "--no-default-folder", "--skip-port-probing"], {
        stdio: "ignore",
      });
      writeFileSync(config, lockDownConfigXml(readFileSync(config, "utf8"), lockedDownOptions(this.listenPort)));
    }
    // Each run of the stand-in starts a new log, so that it stays small; a restart keeps the lines that say
    // why the engine ended.
    const log = openSync(this.logFile, this.child ? "a" : "w", 0o600);
    // setpriv ends the engine with the process that started it, even when that process is killed outright.
    this.child = spawn(
      "setpriv",
      [
        "--pdeathsig",
        "KILL",
        SYNCTHING,
        "serve",
        "--no-browser",
        "--no-restart",
        `--home=${this.home}`,
        `--gui-address=127.0.0.1:${this.guiPort}`,
      ],
      {
        detached: true, // its own process group, so that a stop reaches every process it made
        stdio: ["ignore", log, log],
        // STMONITORED runs the engine as one process without its restarting monitor, so that the death
        // signal above and a signal to the group reach the process that holds the folder.
        env: { ...process.env, STMONITORED: "1", STNOUPGRADE: "1", STNODEFAULTFOLDER: "1", STGUIAPIKEY: this.apiKey },
      },
    );
    closeSync(log);
    this.exited = new Promise((resolve) => this.child.once("exit", resolve));
    const deadline = Date.now() + readyWithinMs;
    for (;;) {
      if (this.child.exitCode !== null) throw new Error(`syncthing ended at start; see ${this.logFile}`);
      try {
        await this.rest("GET", "/rest/system/ping", undefined, 2000);
        break;
      } catch (error) {
        if (Date.now() > deadline) {
          await this.stop();
          throw new Error(`syncthing did not answer within ${readyWithinMs} ms: ${error.message}`);
        }
        await new Promise((r) => setTimeout(r, 200));
      }
    }
    await this.rest("PATCH", "/rest/config/options", lockedDownOptions(this.listenPort));
    this.deviceId = (await this.rest("GET", "/rest/system/status")).myID;
  }

  // One REST call; answers the parsed JSON (null for an empty body) or throws an Error with `status` set
  // when the engine refused the call.
  async rest(method, path, body, timeoutMs = 15_000) {
    const response = await fetch(this.guiAddress + path, {
      method,
      headers: { "X-API-Key": this.apiKey, ...(body !== undefined && { "Content-Type": "application/json" }) },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(timeoutMs),
    });
    const text = await response.text();
    if (!response.ok) {
      const error = new Error(`syncthing ${method} ${path}: ${response.status} ${text.trim()}`);
      error.status = response.status;
      throw error;
    }
    return text.trim() === "" ? null : JSON.parse(text);
  }

  // Ends the process group: a polite signal first, then a kill when it lingers.
  async stop(graceMs = 5000) {
    if (!this.child || this.child.exitCode !== null || this.child.signalCode !== null) return;
    this.signal("SIGTERM");
    const timer = new Promise((r) => setTimeout(r, graceMs, "late"));
    if ((await Promise.race([this.exited, timer])) === "late") {
      this.signal("SIGKILL");
      await this.exited;
    }
  }

  // The last resort when the process is about to end and cannot wait.
  killNow() {
    if (this.child && this.child.exitCode === null && this.child.signalCode === null) this.signal("SIGKILL");
  }

  signal(name) {
    try {
      process.kill(-this.child.pid, name);
    } catch {
      // the group is already gone
    }
  }
}
