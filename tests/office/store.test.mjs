// The office's state across runs: what the file server reported goes to a journal replayed at the next
// load, folded into the snapshot now and then, and never applied twice.
import assert from "node:assert/strict";
import { readFileSync, statSync, writeFileSync, appendFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { registerChange } from "../../tools/office/folder_activity.mjs";
import { inconsistencies } from "../../tools/office/notifications.mjs";
import { loadStore } from "../../tools/office/store.mjs";
import { tempDir } from "./stand_in.mjs";

const NOW = Date.UTC(2026, 0, 10, 12);
const replay = (data, { path, exists, actorName, now }, newId) =>
  registerChange(data, { path, exists, actorName }, { now, newId });
const open = (dir, options = {}) => loadStore(dir, { replay, ...options });
const change = (store, path, exists, now = NOW) => {
  const entry = { path, exists, actorName: "Anna Vidal", now };
  store.record(entry, (data) => registerChange(data, entry, { now, newId: (p) => store.newId(p) }));
};
const withoutJournalSeq = ({ journalSeq, ...data }) => data;

test("the file server's changes survive a restart as they were, and the records still agree", () => {
  const state = tempDir();
  try {
    const first = open(state.path);
    first.save();
    for (let i = 0; i < 50; i++) change(first, `/Forn Sala/doc${i}.pdf`, true, NOW + i);
    change(first, "/Forn Sala/doc3.pdf", false, NOW + 60);
    change(first, "/Forn Sala/doc4.pdf", true, NOW + 61);
    first.data.settings.clientMail.enabled = false;
    first.save(); // a service write in between holds the journal so far
    change(first, "/Forn Sala/late.pdf", true, NOW + 70);
    assert.ok(statSync(join(state.path, "office.journal")).size > 0, "the last change is in the journal only");
    first.close();

    const second = open(state.path);
    assert.deepEqual(second.data, first.data);
    assert.equal(second.data.files["/Forn Sala/late.pdf"].notification.reason, "notifications_disabled");
    assert.deepEqual(inconsistencies(second.data), []);
    assert.equal(statSync(join(state.path, "office.journal")).size, 0, "the replayed journal is folded");
    assert.equal(second.newId("x"), first.newId("x"), "identifiers go on where they were");
    second.close();
  } finally {
    state.remove();
  }
});

test("a run that ended mid-line or between snapshot and journal applies nothing twice", () => {
  const state = tempDir();
  try {
    const first = open(state.path);
    for (let i = 0; i < 5; i++) change(first, `/Forn Sala/d${i}.pdf`, true);
    const journal = readFileSync(join(state.path, "office.journal"), "utf8");
    first.save(); // the snapshot holds all five ...
    first.close();
    writeFileSync(join(state.path, "office.journal"), journal); // ... and the journal was not emptied yet
    appendFileSync(join(state.path, "office.journal"), '{"seq": 6, "path": "/Forn Sala/cut'); // cut short

    const second = open(state.path);
    assert.deepEqual(withoutJournalSeq(second.data), withoutJournalSeq(first.data));
    assert.equal(second.data.fileEvents.length, 5);
    second.close();
  } finally {
    state.remove();
  }
});

test("the journal is folded once it holds as much as the snapshot, so it never outgrows it", () => {
  const state = tempDir();
  try {
    const store = open(state.path, { minFoldBytes: 1 });
    store.save();
    let folds = 0;
    let previous = 0;
    for (let i = 0; i < 400; i++) {
      change(store, `/Forn Sala/f${i}.pdf`, true);
      const journal = statSync(join(state.path, "office.journal")).size;
      if (journal < previous) folds++;
      previous = journal;
      assert.ok(journal <= statSync(join(state.path, "office.json")).size + 400, `after ${i + 1} changes`);
    }
    assert.ok(folds >= 3 && folds < 40, `folded ${folds} times`);
    store.close();
    assert.equal(Object.keys(open(state.path).data.files).length, 400);
  } finally {
    state.remove();
  }
});
