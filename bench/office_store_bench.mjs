// The office stand-in's cost per change the file server reports, with many files already recorded: the
// journal (what the stand-in does) beside writing the whole state for each change (what it did), in the
// same run, on the same records, at a few sizes.
//
//   node bench/office_store_bench.mjs [records...]     (default 1000 10000 100000)
import { renameSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { registerChange } from "../tools/office/folder_activity.mjs";
import { loadStore } from "../tools/office/store.mjs";
import { tempDir } from "../tests/office/stand_in.mjs";

const NOW = Date.UTC(2026, 0, 10, 12);
// Fewer for the whole-state writes of the large sizes, which take a second each.
const changesFor = (records, journal) => (journal || records < 50_000 ? 200 : 10);
const sizes = process.argv.slice(2).map(Number);

// A store holding `records` files of one client, each with its event and waiting in the client's batch.
function filled(dir, records) {
  const store = loadStore(dir);
  for (let i = 0; i < records; i++) {
    registerChange(store.data, { path: `/Forn Sala/gran/doc${i}.pdf`, exists: true, actorName: "Anna Vidal" }, {
      now: NOW,
      newId: (p) => store.newId(p),
    });
  }
  store.save();
  return store;
}

function perChange(store, name, persist, changes) {
  const start = process.hrtime.bigint();
  for (let i = 0; i < changes; i++) {
    const entry = { path: `/Forn Sala/${name}${i}.pdf`, exists: true, actorName: "Anna Vidal", now: NOW + i };
    persist(entry, (data) => registerChange(data, entry, { now: entry.now, newId: (p) => store.newId(p) }));
  }
  return Number(process.hrtime.bigint() - start) / 1e6 / changes;
}

for (const records of sizes.length ? sizes : [1000, 10000, 100000]) {
  const state = tempDir("durnavel-store-bench-");
  try {
    const store = filled(state.path, records);
    // What the stand-in did: the whole state, indented, written again after every change.
    const whole = perChange(store, "whole", (entry, apply) => {
      apply(store.data);
      const temporary = join(state.path, "whole.tmp");
      writeFileSync(temporary, JSON.stringify(store.data, null, 2), { mode: 0o600 });
      renameSync(temporary, join(state.path, "whole.json"));
    }, changesFor(records, false));
    const journal = perChange(store, "journal", (entry, apply) => store.record(entry, apply), changesFor(records, true));
    // The journal's share of its folds: one snapshot written per snapshot's worth of journal.
    const foldStart = process.hrtime.bigint();
    store.save();
    const foldMs = Number(process.hrtime.bigint() - foldStart) / 1e6;
    const lineBytes = JSON.stringify({ seq: 1, path: "/Forn Sala/journal0.pdf", exists: true, actorName: "Anna Vidal", now: NOW }).length + 1;
    const foldShare = foldMs / Math.max(1, Math.max(4 << 20, store.snapshotBytes) / lineBytes);
    store.close();
    console.log(
      `${String(records).padStart(7)} records: whole state ${whole.toFixed(3)} ms/change, ` +
        `journal ${journal.toFixed(3)} ms/change + ${(foldShare * 1000).toFixed(1)} µs/change of folds ` +
        `(a fold ${foldMs.toFixed(0)} ms) (${(whole / (journal + foldShare)).toFixed(0)}x)`,
    );
  } finally {
    state.remove();
  }
}
