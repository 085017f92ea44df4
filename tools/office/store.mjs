// What the office remembers between runs, private to the user: the engine's ports and key, the accepted
// devices, the session token digests, and the records of files, events, waiting batches and settings.
// A snapshot (office.json, replaced atomically) holds it all; the file server's changes, which come by the
// thousand, go to a journal (office.journal, one JSON line each, appended) replayed over the snapshot at
// load. The journal is folded into a new snapshot once it holds as much as the snapshot, so each change
// costs the same however much is recorded.
import { randomBytes } from "node:crypto";
import {
  chmodSync,
  closeSync,
  existsSync,
  ftruncateSync,
  mkdirSync,
  openSync,
  readFileSync,
  renameSync,
  truncateSync,
  writeFileSync,
  writeSync,
} from "node:fs";
import { join } from "node:path";

const SNAPSHOT = "office.json";
const JOURNAL = "office.journal";
// A journal shorter than this is never folded, however small the snapshot.
const MIN_FOLD_BYTES = 4 << 20;

// `replay` (data, entry, newId) applies one journal entry again; it must do what `record`'s `apply` did.
export function loadStore(stateDir, { replay = () => {}, minFoldBytes = MIN_FOLD_BYTES } = {}) {
  mkdirSync(stateDir, { recursive: true, mode: 0o700 });
  chmodSync(stateDir, 0o700);
  const path = join(stateDir, SNAPSHOT);
  const text = existsSync(path) ? readFileSync(path, "utf8") : null;
  const store = new Store(path, join(stateDir, JOURNAL), text === null ? null : JSON.parse(text));
  store.snapshotBytes = text?.length ?? 0;
  store.minFoldBytes = minFoldBytes;
  const replayed = store.replayJournal(replay);
  // A replayed journal (or one cut short by a crash) is folded at once, so the journal starts clean.
  if (replayed) store.save();
  return store;
}

class Store {
  constructor(path, journalPath, data) {
    this.path = path;
    this.journalPath = journalPath;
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
    this.data.journalSeq ??= 0;
    this.journal = null;
    this.journalBytes = 0;
    this.snapshotBytes = 0;
    this.minFoldBytes = MIN_FOLD_BYTES;
  }

  // A new identifier with the given prefix, unique within this office.
  newId(prefix) {
    return `${prefix}-${this.data.nextId++}`;
  }

  // Writes everything now and empties the journal, which the snapshot now holds.
  save() {
    const text = JSON.stringify(this.data);
    const temporary = `${this.path}.${process.pid}.tmp`;
    writeFileSync(temporary, text, { mode: 0o600 });
    renameSync(temporary, this.path);
    this.snapshotBytes = text.length;
    if (this.journal !== null) ftruncateSync(this.journal, 0);
    else if (existsSync(this.journalPath)) truncateSync(this.journalPath, 0);
    this.journalBytes = 0;
  }

  // Applies one change through `apply` (data) and appends `entry` to the journal, so that the replay at
  // the next load does the same again.
  record(entry, apply) {
    apply(this.data);
    const seq = ++this.data.journalSeq;
    const line = JSON.stringify({ seq, ...entry }) + "\n";
    this.journal ??= openSync(this.journalPath, "a", 0o600);
    writeSync(this.journal, line);
    this.journalBytes += Buffer.byteLength(line);
    if (this.journalBytes >= Math.max(this.minFoldBytes, this.snapshotBytes)) this.save();
  }

  // Applies the journal's entries that the snapshot does not hold yet; answers whether it held any line.
  replayJournal(replay) {
    if (!existsSync(this.journalPath)) return false;
    const lines = readFileSync(this.journalPath, "utf8").split("\n");
    let any = false;
    for (const line of lines) {
      if (line === "") continue;
      any = true;
      let entry;
      try {
        entry = JSON.parse(line);
      } catch {
        break; // the last line of a run that ended while writing it
      }
      if (!(entry.seq > this.data.journalSeq)) continue;
      replay(this.data, entry, (prefix) => this.newId(prefix));
      this.data.journalSeq = entry.seq;
    }
    return any;
  }

  close() {
    if (this.journal !== null) closeSync(this.journal);
    this.journal = null;
  }
}
