// A big drop: one computer writes a client folder of many files into the companies folder while another
// computer and the office keep writing ordinary documents. Measures how long those documents take to reach
// everyone during the drop, and how long the drop takes to reach the other computer, for each pull order
// the computers' folder may be given (the office's stand-in is the file server; the computers are engines
// configured as the program configures its own).
//
//   node bench/big_drop.mjs [files] [order...]     (default 20000 random newestFirst)
import { existsSync, mkdirSync, readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { Syncthing, freePort } from "../tools/office/syncthing.mjs";
import { startOffice, tempDir } from "../tests/office/stand_in.mjs";

const [filesArg, ...ordersArg] = process.argv.slice(2);
const FILES = Number(filesArg ?? 20000);
const ORDERS = ordersArg.length ? ordersArg : ["random", "newestFirst"];
const DOC_EVERY_MS = 10_000;
const LIMIT_MS = 20 * 60_000;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

async function computer(root, name, office, order) {
  const engine = new Syncthing({
    home: join(root, `${name}-home`),
    guiPort: await freePort(),
    apiKey: `${name}-key-0123456789abcdef`,
    listenPort: await freePort(),
  });
  await engine.start();
  const folder = join(root, name);
  mkdirSync(folder, { recursive: true });
  await engine.rest("PUT", `/rest/config/devices/${office.deviceId}`, {
    deviceID: office.deviceId,
    name: "Servidor",
    addresses: office.addresses,
    introducer: true,
  });
  await engine.rest("PUT", `/rest/config/folders/${office.folderId}`, {
    id: office.folderId,
    label: "Empreses",
    path: folder,
    type: "sendreceive",
    fsWatcherDelayS: 1,
    order,
    devices: [{ deviceID: engine.deviceId }, { deviceID: office.deviceId }],
  });
  return { name, engine, folder, address: `tcp://127.0.0.1:${engine.listenPort}` };
}

// Admits the computers at the office's file server, as the office does for a claimed device.
async function admit(office, computers) {
  const rest = async (method, path, body) => {
    const response = await fetch(office.guiAddress + path, {
      method,
      headers: { "X-API-Key": office.apiKey, "Content-Type": "application/json" },
      body: body && JSON.stringify(body),
    });
    if (!response.ok) throw new Error(`${method} ${path}: ${response.status}`);
    const text = await response.text();
    return text ? JSON.parse(text) : null;
  };
  for (const c of computers)
    await rest("PUT", `/rest/config/devices/${c.engine.deviceId}`, {
      deviceID: c.engine.deviceId,
      name: c.name,
      addresses: [c.address],
    });
  const folder = await rest("GET", `/rest/config/folders/${office.folderId}`);
  folder.devices = [...folder.devices, ...computers.map((c) => ({ deviceID: c.engine.deviceId }))];
  await rest("PUT", `/rest/config/folders/${office.folderId}`, folder);
}

async function run(order) {
  const root = tempDir("durnavel-big-drop-");
  const state = join(root.path, "office");
  const office = await startOffice({ state });
  const parties = [];
  try {
    const engine = (await office.control("/engine")).json;
    const server = { name: "office", folder: engine.folderPath };
    const writer = await computer(root.path, "writer", engine, order);
    const other = await computer(root.path, "other", engine, order);
    parties.push(writer, other);
    await admit(engine, [writer, other]);
    const everyone = [server, writer, other];
    // Settled: the demo's files have reached both computers.
    const seeded = readdirSync(engine.folderPath, { recursive: true }).length;
    for (const c of [writer, other])
      while (readdirSync(c.folder, { recursive: true }).length < seeded) await sleep(500);

    const docs = [];
    const writeDoc = (party, i) => {
      const path = join(`Forn Sala`, `${party.name}-${i}.txt`);
      mkdirSync(join(party.folder, "Forn Sala"), { recursive: true });
      writeFileSync(join(party.folder, path), `document ${i} of ${party.name}\n`);
      docs.push({ path, from: party, at: Date.now(), arrived: null });
    };
    const start = Date.now();
    let bigArrived = null;
    const bigDir = join("Gran Client", "lot");
    const writing = (async () => {
      mkdirSync(join(writer.folder, bigDir), { recursive: true });
      for (let i = 0; i < FILES; i++) {
        writeFileSync(join(writer.folder, bigDir, `doc${String(i).padStart(6, "0")}.pdf`), `file ${i}\n`);
        if (i % 1000 === 999) await sleep(0);
      }
    })();
    let round = 0;
    while (Date.now() - start < LIMIT_MS) {
      if (Date.now() - start >= round * DOC_EVERY_MS && bigArrived === null) {
        writeDoc(other, round);
        writeDoc(server, round);
        round++;
      }
      for (const doc of docs)
        if (doc.arrived === null && everyone.every((p) => existsSync(join(p.folder, doc.path))))
          doc.arrived = Date.now();
      if (bigArrived === null && existsSync(join(other.folder, bigDir))) {
        const count = readdirSync(join(other.folder, bigDir)).filter((n) => !n.startsWith(".syncthing")).length;
        if (count >= FILES) bigArrived = Date.now();
      }
      if (bigArrived !== null && docs.every((d) => d.arrived !== null)) break;
      await sleep(500);
    }
    await writing;
    const waits = docs.map((d) => ((d.arrived ?? Date.now()) - d.at) / 1000);
    const late = docs.filter((d) => d.arrived === null).length;
    console.log(
      `order ${order}: ${FILES} files reached the other computer after ` +
        `${bigArrived ? ((bigArrived - start) / 1000).toFixed(0) + " s" : "more than the limit"}; ` +
        `${docs.length} ordinary documents written during it took median ${median(waits).toFixed(0)} s, ` +
        `max ${Math.max(...waits).toFixed(0)} s to reach everyone${late ? ` (${late} never arrived)` : ""}`,
    );
  } finally {
    for (const p of parties) await p.engine.stop();
    await office.stop();
    root.remove();
  }
}

for (const order of ORDERS) await run(order);
