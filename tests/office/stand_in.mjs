// Starts the office stand-in as its own process on a free port, with a state folder of its own, and talks
// to its service and control APIs.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";

export const OFFICE = fileURLToPath(new URL("../../tools/office/office.mjs", import.meta.url));

export const DEMO = { email: "anna@gestoria-demo.test", password: "durnavel-demo" };
export const SUSPENDED = { email: "pere@gestoria-demo.test", password: "durnavel-demo" };

export function tempDir(prefix = "durnavel-office-test-") {
  const path = mkdtempSync(join(tmpdir(), prefix));
  return { path, remove: () => rmSync(path, { recursive: true, force: true }) };
}

// Resolves once the stand-in listens; `state` defaults to a fresh folder.
export async function startOffice({ state, args = [] } = {}) {
  const child = spawn(process.execPath, [OFFICE, "--port", "0", "--state", state, ...args], {
    stdio: ["ignore", "pipe", "pipe"],
  });
  let output = "";
  const exited = new Promise((resolve) => child.once("exit", (code, signal) => resolve({ code, signal })));
  const port = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`the stand-in did not start:\n${output}`)), 90_000);
    const read = (chunk) => {
      output += chunk;
      const match = /listening on http:\/\/localhost:(\d+)\//.exec(output);
      if (match) {
        clearTimeout(timer);
        resolve(Number(match[1]));
      }
    };
    child.stdout.on("data", read);
    child.stderr.on("data", read);
    exited.then(() => reject(new Error(`the stand-in ended at start:\n${output}`)));
  });
  const base = `http://localhost:${port}`;

  // One request; answers { status, headers, text, json } (json undefined when the body is not JSON).
  async function call(path, { method = "GET", body, bearer, headers = {}, signal } = {}) {
    const response = await fetch(base + path, {
      method,
      signal,
      headers: {
        ...(bearer !== undefined && { Authorization: `Bearer ${bearer}` }),
        ...(body !== undefined && { "Content-Type": "application/json" }),
        ...headers,
      },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await response.text();
    let json;
    try {
      json = JSON.parse(text);
    } catch {
      json = undefined;
    }
    return { status: response.status, headers: response.headers, text, json };
  }

  return {
    port,
    child,
    output: () => output,
    api: (path, options) => call("/api/v2" + path, options),
    control: (path, options) => call("/__office" + path, options),
    async signIn(account = DEMO) {
      const answer = await call("/api/v2/auth/login", { method: "POST", body: account });
      if (answer.status !== 200) throw new Error(`sign-in answered ${answer.status}`);
      return answer.json;
    },
    // Ends the stand-in as a user would (SIGTERM) and waits for it to be gone.
    async stop() {
      if (child.exitCode === null && child.signalCode === null) child.kill("SIGTERM");
      return exited;
    },
  };
}
