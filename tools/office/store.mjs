// What the office remembers between runs, in one JSON file private to the user, replaced atomically on
// every change: the engine's ports and key, the accepted devices, the session token digests, and the
// records of files, events, waiting batches and settings.
import { randomBytes } from "node:crypto";
import { existsSync, mkdirSync, readFileSync, renameSync, writeFileSync, chmodSync } from "node:fs";
import { join } from "node:path";

const FILE = "office.json";

export function loadStore(stateDir) {
  mkdirSync(stateDir, { recursive: true, mode: 0o700 });
  chmodSync(stateDir, 0o700);
  const path = join(stateDir, FILE);
  const data = existsSync(path) ? JSON.parse(readFileSync(path, "utf8")) : null;
  return new Store(path, data);
}

class Store {
  constructor(path, data) {
    this.path = path;
    this.isNew = data === null;
    this.data = data ?? {
      engine: { apiKey: randomBytes(20).toString("hex") },
      devices: [],
      tokens: {},
      files: {},
      fileEvents: [],
      waiting: [],
      settings: { clientMail: { enabled: true } },
      nextId: 1,
    };
  }

  // A new identifier with the given prefix, unique within this office.
  newId(prefix) {
    return `${prefix}-${this.data.nextId++}`;
  }

  save() {
    const temporary = `${this.path}.${process.pid}.tmp`;
    writeFileSync(temporary, JSON.stringify(this.data, null, 2), { mode: 0o600 });
    renameSync(temporary, this.path);
  }
}
