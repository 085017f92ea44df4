// Starts the office stand-in as its own process on a free port, with a state folder of its own, and talks
// to its service and control APIs.
import { spawn } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { request } from "node:https";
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

// Resolves once the stand-in listens; `state` defaults to a fresh folder. `tls` ({ cert, key, ca } files)
// makes it speak HTTPS, and this side trust the authority `ca`.
export async function startOffice({ state, args = [], tls } = {}) {
  const tlsArgs = tls ? ["--tls-cert", tls.cert, "--tls-key", tls.key] : [];
  const child = spawn(process.execPath, [OFFICE, "--port", "0", "--state", state, ...tlsArgs, ...args], {
    stdio: ["ignore", "pipe", "pipe"],
  });
  let output = "";
  const exited = new Promise((resolve) => child.once("exit", (code, signal) => resolve({ code, signal })));
  const port = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`the stand-in did not start:\n${output}`)), 90_000);
    const read = (chunk) => {
      output += chunk;
      const match = /listening on https?:\/\/localhost:(\d+)\//.exec(output);
      if (match) {
        clearTimeout(timer);
        resolve(Number(match[1]));
      }
    };
    child.stdout.on("data", read);
    child.stderr.on("data", read);
    exited.then(() => reject(new Error(`the stand-in ended at start:\n${output}`)));
  });
  const base = `${tls ? "https" : "http"}://localhost:${port}`;
  const ca = tls && readFileSync(tls.ca);

  // One request; answers { status, headers, text, json } (json undefined when the body is not JSON).
  async function call(path, { method = "GET", body, bearer, headers = {}, signal } = {}) {
    const options = {
      method,
      signal,
      headers: {
        ...(bearer !== undefined && { Authorization: `Bearer ${bearer}` }),
        ...(body !== undefined && { "Content-Type": "application/json" }),
        ...headers,
      },
      body: body === undefined ? undefined : JSON.stringify(body),
    };
    const response = await (ca ? fetchTrusting(ca, base + path, options) : fetch(base + path, options));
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

// fetch's subset that the calls above use, over HTTPS with `ca` as the one trusted authority.
function fetchTrusting(ca, url, { method, signal, headers, body }) {
  return new Promise((resolve, reject) => {
    const req = request(url, { method, signal, headers, ca }, (res) => {
      const chunks = [];
      res.on("data", (c) => chunks.push(c));
      res.on("end", () => {
        const text = Buffer.concat(chunks).toString("utf8");
        resolve({ status: res.statusCode, headers: new Headers(res.headers), text: async () => text });
      });
      res.on("error", reject);
    });
    req.on("error", reject);
    req.end(body);
  });
}
