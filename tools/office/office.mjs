#!/usr/bin/env node
// A stand-in of the office for development, demonstrations and end-to-end tests: its service API on the
// loopback host and its file server as a second real syncthing. It is not the office's service.
//
//   node tools/office/office.mjs [--port N] [--state DIR] [--access-seconds S] [--refresh-seconds S]
//                                [--tls-cert FILE --tls-key FILE]
//
// --port 0 picks a free port. With a certificate and its key it speaks HTTPS, as the office's service does
// (tools/office/certificate.mjs makes a pair for tests); else plain HTTP. The state folder (default $XDG_DATA_HOME/durnavel-office) keeps the office
// between runs. It ends, stopping its engine, on SIGTERM, SIGINT, SIGHUP or when the process that started
// it is gone.
import { readFileSync } from "node:fs";
import { createServer } from "node:http";
import { createServer as createTlsServer } from "node:https";
import { homedir } from "node:os";
import { join, resolve } from "node:path";
import { parseArgs } from "node:util";
import { createControl } from "./control.mjs";
import { ACCOUNTS, FOLDER, seedOffice } from "./demo.mjs";
import { FailureScripts } from "./failures.mjs";
import { registerChange } from "./folder_activity.mjs";
import { sendJson } from "./http.mjs";
import { ServerEngine } from "./server_engine.mjs";
import { createService } from "./service.mjs";
import { loadStore } from "./store.mjs";
import { freePort } from "./syncthing.mjs";
import { TokenBook } from "./tokens.mjs";

const API = "/api/v2";
const CONTROL = "/__office";

function options() {
  const { values } = parseArgs({
    options: {
      port: { type: "string", default: "8741" },
      state: { type: "string" },
      "access-seconds": { type: "string", default: "900" },
      "refresh-seconds": { type: "string", default: String(30 * 86400) },
      "tls-cert": { type: "string" },
      "tls-key": { type: "string" },
    },
  });
  if (!values["tls-cert"] !== !values["tls-key"]) {
    console.error("office: --tls-cert and --tls-key go together");
    process.exit(2);
  }
  const number = (name, min) => {
    const n = Number(values[name]);
    if (!Number.isInteger(n) || n < min || (name === "port" && n > 65535)) {
      console.error(`office: --${name} wants a whole number (${values[name]})`);
      process.exit(2);
    }
    return n;
  };
  const dataHome = process.env.XDG_DATA_HOME || join(homedir(), ".local", "share");
  return {
    port: number("port", 0),
    state: resolve(values.state ?? join(dataHome, "durnavel-office")),
    accessSeconds: number("access-seconds", 1),
    refreshSeconds: number("refresh-seconds", 1),
    tls: values["tls-cert"] && { cert: readFileSync(values["tls-cert"]), key: readFileSync(values["tls-key"]) },
  };
}

// The engine's remembered port, or a free one when it is missing or now taken.
async function keepPort(port) {
  if (port && (await canBind(port))) return port;
  return freePort();
}

function canBind(port) {
  return new Promise((done) => {
    const probe = createServer();
    probe.once("error", () => done(false));
    probe.listen(port, "127.0.0.1", () => probe.close(() => done(true)));
  });
}

// Listens on 127.0.0.1 and, where the machine has it, on ::1 at the same port, so that
// http://localhost:PORT reaches it whichever address the client tries first.
async function listenOnLoopback(handler, port, tls) {
  const make = () => (tls ? createTlsServer(tls, handler) : createServer(handler));
  const v4 = make();
  await new Promise((ok, bad) => v4.once("error", bad).listen(port, "127.0.0.1", ok));
  const servers = [v4];
  const v6 = make();
  await new Promise((ok) => {
    v6.once("error", () => ok()).listen(v4.address().port, "::1", () => (servers.push(v6), ok()));
  });
  return servers;
}

async function main() {
  const opts = options();
  const store = loadStore(opts.state, {
    replay: (data, { path, exists, actorName, now }, newId) =>
      registerChange(data, { path, exists, actorName }, { now, newId }),
  });
  const data = store.data;
  const folder = { ...FOLDER, path: join(opts.state, "companies") };
  if (store.isNew)
    Object.assign(
      data,
      seedOffice(folder.path, (prefix) => store.newId(prefix)),
    );
  data.engine.guiPort = await keepPort(data.engine.guiPort);
  data.engine.listenPort = await keepPort(data.engine.listenPort);
  store.save();

  // Who changed a file, from the short device ID the engine keeps: the account of the computer, when the
  // change came from one; none for the office's own changes.
  const actorOf = (shortId) => {
    const device = shortId ? data.devices.find((d) => d.syncthingId.startsWith(shortId)) : undefined;
    return ACCOUNTS.find((a) => a._id === device?.accountId)?.name;
  };
  const engine = new ServerEngine({ home: join(opts.state, "engine"), ...data.engine }, folder, (change) => {
    const entry = { path: change.path, exists: change.exists, actorName: actorOf(change.modifiedBy), now: Date.now() };
    store.record(entry, (records) => registerChange(records, entry, { now: entry.now, newId: (p) => store.newId(p) }));
  });
  process.on("exit", () => engine.killNow());
  let servers = [];
  let stopping = null;
  const stop = (code) =>
    (stopping ??= (async () => {
      for (const server of servers) {
        server.close();
        server.closeAllConnections();
      }
      await engine.stop();
      process.exit(code);
    })());
  for (const signal of ["SIGTERM", "SIGINT", "SIGHUP"]) process.on(signal, () => stop(0));
  const parent = process.ppid;
  setInterval(() => process.ppid !== parent && stop(0), 1000).unref();

  await engine.start(data.devices);

  const tokens = new TokenBook({
    accessSeconds: opts.accessSeconds,
    refreshSeconds: opts.refreshSeconds,
    records: data.tokens,
  });
  const failures = new FailureScripts();
  const service = createService({ store, tokens, engine, failures });
  let port = opts.port;
  const scheme = opts.tls ? "https" : "http";
  const baseUrl = () => `${scheme}://localhost:${port}${API}`;
  const control = createControl({ store, tokens, engine, failures, service, baseUrl });

  const handler = (req, res) => {
    let url;
    try {
      url = new URL(req.url, "http://localhost");
    } catch {
      return sendJson(res, 400, { message: "Adreça no vàlida.", code: "BAD_URL" });
    }
    const under = (prefix) => url.pathname === prefix || url.pathname.startsWith(prefix + "/");
    if (under(API)) service.handle(req, res, url.pathname.slice(API.length), Object.fromEntries(url.searchParams));
    else if (under(CONTROL)) control.handle(req, res, url.pathname.slice(CONTROL.length));
    else sendJson(res, 404, { message: "Aquesta adreça no existeix.", code: "NOT_FOUND" });
  };
  try {
    servers = await listenOnLoopback(handler, opts.port, opts.tls);
  } catch (error) {
    console.error(`office: cannot listen on port ${opts.port}: ${error.message}`);
    return stop(1);
  }
  port = servers[0].address().port;
  // The service's own clock: batches go out when due, sent mails get delivered.
  setInterval(() => service.autoTick(), 1000).unref();

  const [demo, suspended] = ACCOUNTS;
  console.log(`office: stand-in of the office service listening on ${baseUrl()}`);
  console.log(`office: demo account ${demo.email}, password ${demo.password}`);
  console.log(`office: suspended account ${suspended.email}, password ${suspended.password}`);
  console.log(`office: file server ${engine.deviceId} at ${engine.addresses[0]}, folder ${folder.path}`);
  console.log(`office: control API ${scheme}://localhost:${port}${CONTROL}/ ; state in ${opts.state}`);
}

main().catch((error) => {
  console.error(`office: ${error.message}`);
  process.exit(1);
});
