// The office's record keeping, without a server: pages of file events, moves, the changes its file server
// reports, and the sending of batches, with records, events and batches agreeing after every step.
import assert from "node:assert/strict";
import { test } from "node:test";
import { seedOffice } from "../../tools/office/demo.mjs";
import { MOVE_REPORT_MS, registerChange } from "../../tools/office/folder_activity.mjs";
import {
  DELIVERY_MS,
  advanceDeliveries,
  dueBatches,
  inconsistencies,
  sendBatch,
} from "../../tools/office/notifications.mjs";
import { applyMove, pageOfEvents } from "../../tools/office/service.mjs";
import { tempDir } from "./stand_in.mjs";

const event = (identifier, hoursAgo, extra = {}) => ({
  identifier,
  action: "added",
  createdAt: new Date(Date.UTC(2026, 0, 10, 12 - hoursAgo)).toISOString(),
  ...extra,
});

test("file events come newest first, filtered, a page at a time, with no next page after the last", () => {
  const events = [
    event("a", 3),
    event("b", 1, { workspaceId: "ws-forn-sala" }),
    event("c", 2, { action: "deleted" }),
    event("d", 0, { workspaceId: "ws-forn-sala" }),
  ];
  const ids = (query) => pageOfEvents(events, query).items.map((e) => e.identifier);
  const cases = [
    [{}, ["d", "b", "c", "a"]],
    [{ page: "1", limit: "2" }, ["d", "b"]],
    [{ page: "2", limit: "2" }, ["c", "a"]],
    [{ action: "deleted" }, ["c"]],
    [{ workspaceId: "ws-forn-sala" }, ["d", "b"]],
    [{ from: "2026-01-10T10:00:00Z", to: "2026-01-10T11:00:00Z" }, ["b", "c"]],
  ];
  for (const [query, expected] of cases) assert.deepEqual(ids(query), expected, JSON.stringify(query));
  assert.equal(pageOfEvents(events, { page: "1", limit: "3" }).pagination.nextPage, 2);
  assert.equal(pageOfEvents(events, { page: "2", limit: "2" }).pagination.nextPage, null);

  // A page as long as asked for, however long; a query it cannot read is refused, never guessed.
  const many = Array.from({ length: 1200 }, (_, i) => event(`e${i}`, 0));
  const long = pageOfEvents(many, { page: "1", limit: "1100" });
  assert.equal(long.items.length, 1100);
  assert.equal(long.pagination.nextPage, 2);
  assert.equal(pageOfEvents(many, { page: "1", limit: "1300" }).pagination.nextPage, null);
  for (const query of [{ limit: "0" }, { limit: "ten" }, { page: "-1" }, { page: "1.5" }, { from: "yesterday" }])
    assert.throws(() => pageOfEvents(events, query), { status: 400, code: "VALIDATION" }, JSON.stringify(query));
});

const NOW = Date.UTC(2026, 0, 10, 12);
const officeData = (settings = { clientMail: { enabled: true } }) => ({ files: {}, fileEvents: [], waiting: [], settings });
const ids = () => {
  let next = 1;
  return (prefix) => `${prefix}-${next++}`;
};

test("a new office's records agree: every pending file waits in its client's batch", () => {
  const folder = tempDir();
  try {
    const data = seedOffice(folder.path, ids(), NOW);
    assert.deepEqual(inconsistencies({ ...data, settings: {} }), []);
    const pending = Object.entries(data.files).filter(([, r]) => r.notification?.state === "pending");
    assert.ok(pending.length >= 2, "the demo has waiting files");
  } finally {
    folder.remove();
  }
});

test("changes on the file server become events; a new client file waits to be sent, a removed one no longer", () => {
  const data = officeData();
  const context = { now: NOW, newId: ids() };
  const change = (path, exists) => registerChange(data, { path, exists, actorName: "Anna Vidal" }, context);

  change("/Forn Sala/a.pdf", true);
  change("/Forn Sala/a.pdf", true);
  change("/Forn Sala/b.pdf", true);
  change("/solt.txt", true);
  change("/Forn Sala/a.pdf", false);
  change("/Forn Sala/never-seen.pdf", false);

  assert.deepEqual(
    data.fileEvents.map((e) => [e.action, e.filePath, e.workspaceId]),
    [
      ["added", "/Forn Sala/a.pdf", "ws-forn-sala"],
      ["modified", "/Forn Sala/a.pdf", "ws-forn-sala"],
      ["added", "/Forn Sala/b.pdf", "ws-forn-sala"],
      ["added", "/solt.txt", undefined],
      ["deleted", "/Forn Sala/a.pdf", "ws-forn-sala"],
    ],
  );
  assert.equal(data.fileEvents[0].fileId, data.fileEvents[4].fileId, "one file keeps its identifier");
  assert.deepEqual(Object.keys(data.files), ["/Forn Sala/b.pdf", "/solt.txt"]);
  assert.equal(data.files["/solt.txt"].notification, undefined, "a file of no client is never notified");
  assert.deepEqual(
    data.waiting.map((b) => [b.workspaceId, b.files.map((f) => f.path)]),
    [["ws-forn-sala", ["/Forn Sala/b.pdf"]]],
  );
  assert.deepEqual(inconsistencies(data), []);

  // With client mail off a new file waits for nothing.
  const off = officeData({ clientMail: { enabled: false } });
  registerChange(off, { path: "/Forn Sala/c.pdf", exists: true }, context);
  assert.deepEqual(off.files["/Forn Sala/c.pdf"].notification, {
    state: "not_notified",
    reason: "notifications_disabled",
    backlog: false,
  });
  assert.deepEqual(off.waiting, []);
});

test("a reported move carries records, waiting files and events along, and is no modification", () => {
  const data = officeData();
  const context = { now: NOW, newId: ids() };
  const change = (path, exists) => registerChange(data, { path, exists }, context);
  for (const path of ["/Forn Sala/Factures/a.pdf", "/Forn Sala/Factures 2/b.pdf", "/Forn Sala/c.pdf", "/Forn Sala/d.pdf"])
    change(path, true);
  const before = data.fileEvents.length;

  applyMove(data, "/Forn Sala/Factures", "/Taller Mas/Factures", NOW);
  applyMove(data, "/Forn Sala/c.pdf", "/Forn Sala/Arxiu/c.pdf", NOW);
  applyMove(data, "/Forn Sala/d.pdf", "/d.pdf", NOW);
  // The file server then reports the old paths gone and the new ones there.
  for (const [from, to] of [
    ["/Forn Sala/Factures/a.pdf", "/Taller Mas/Factures/a.pdf"],
    ["/Forn Sala/c.pdf", "/Forn Sala/Arxiu/c.pdf"],
    ["/Forn Sala/d.pdf", "/d.pdf"],
  ]) {
    change(from, false);
    change(to, true);
  }

  assert.equal(data.fileEvents.length, before, "no event for the moves");
  assert.deepEqual(
    data.fileEvents.map((e) => e.filePath),
    ["/Taller Mas/Factures/a.pdf", "/Forn Sala/Factures 2/b.pdf", "/Forn Sala/Arxiu/c.pdf", "/d.pdf"],
  );
  assert.deepEqual(
    Object.entries(data.files).map(([path, r]) => [path, r.workspaceId, r.notification?.state]),
    [
      ["/Forn Sala/Factures 2/b.pdf", "ws-forn-sala", "pending"],
      ["/Taller Mas/Factures/a.pdf", "ws-taller-mas", "pending"],
      ["/Forn Sala/Arxiu/c.pdf", "ws-forn-sala", "pending"],
      ["/d.pdf", undefined, undefined],
    ],
  );
  assert.deepEqual(
    data.waiting.map((b) => [b.workspaceId, b.files.map((f) => f.path)]),
    [
      ["ws-forn-sala", ["/Forn Sala/Factures 2/b.pdf", "/Forn Sala/Arxiu/c.pdf"]],
      ["ws-taller-mas", ["/Taller Mas/Factures/a.pdf"]],
    ],
  );
  assert.deepEqual(inconsistencies(data), []);

  // A later change at the new path is a modification again, and so is a report long after a move that
  // never reached the file server.
  change("/Forn Sala/Arxiu/c.pdf", true);
  assert.equal(data.fileEvents.at(-1).action, "modified");
  applyMove(data, "/Forn Sala/Arxiu/c.pdf", "/Forn Sala/c.pdf", NOW);
  registerChange(data, { path: "/Forn Sala/c.pdf", exists: true }, { now: NOW + MOVE_REPORT_MS, newId: ids() });
  assert.deepEqual(data.fileEvents.at(-1).action, "modified");
});

test("sending a batch ends in each of the service's results, and the records say what happened", () => {
  const WS = "ws-forn-sala";
  const file = "/Forn Sala/a.pdf";
  const cases = [
    { name: "delivered", expect: { result: "sent" }, state: "notified", mail: "sent" },
    { name: "no batch", noBatch: true, expect: { result: "nothing" } },
    {
      name: "mail off",
      settings: { clientMail: { enabled: false } },
      expect: { result: "notSent", reason: "notifications_disabled" },
      state: "not_notified",
    },
    { name: "no contacts", contacts: [], expect: { result: "notSent", reason: "no_members" }, state: "not_notified" },
    {
      name: "no valid address",
      contacts: [{ name: "Jordi", email: "jordi at forn" }],
      expect: { result: "notSent", reason: "all_invalid_emails" },
      state: "not_notified",
    },
    { name: "files gone", onDisk: false, expect: { result: "notSent", reason: "all_deleted" }, state: "not_notified" },
    {
      name: "mail refused",
      mail: "reject",
      expect: { result: "notSent", reason: "send_failed" },
      state: "not_notified",
      mailKey: "error",
    },
    { name: "service failed", mail: "fail", expect: { result: "failed" }, state: "pending", stays: true },
  ];
  for (const c of cases) {
    const data = officeData();
    if (c.contacts) data.contacts = { [WS]: c.contacts };
    if (c.mail) data.mail = { outcome: c.mail };
    registerChange(data, { path: file, exists: true }, { now: NOW, newId: ids() });
    if (c.noBatch) data.waiting = [];
    // Client mail switched off while the batch waits.
    if (c.settings) data.settings = c.settings;
    const answer = sendBatch(data, WS, { now: NOW + 1000, onDisk: () => c.onDisk ?? true });
    assert.deepEqual(answer, c.expect, c.name);
    if (c.state) assert.equal(data.files[file].notification.state, c.state, c.name);
    if (c.expect.reason) assert.equal(data.files[file].notification.reason, c.expect.reason, c.name);
    if (c.mailKey) assert.equal(data.files[file].emails[0].statuses.at(-1).key, c.mailKey, c.name);
    assert.equal(data.waiting.length, c.stays ? 1 : 0, c.name);
    if (c.stays) assert.ok(Date.parse(data.waiting[0].dueAt) > NOW + 1000, "tried again later");
    if (!c.noBatch) assert.deepEqual(inconsistencies(data), [], c.name);
  }

  // Two of three contacts with a valid address: two mails, delivered after a while (or bounced).
  for (const [outcome, last] of [
    ["deliver", "delivered"],
    ["bounce", "error"],
  ]) {
    const data = officeData();
    data.contacts = { [WS]: [{ name: "A", email: "a@forn.test" }, { name: "B", email: "" }, { name: "C", email: "c@forn.test" }] };
    data.mail = { outcome };
    registerChange(data, { path: file, exists: true }, { now: NOW, newId: ids() });
    assert.deepEqual(sendBatch(data, WS, { now: NOW, onDisk: () => true }), { result: "sent" });
    const emails = () => data.files[file].emails.map((e) => e.statuses.map((s) => s.key));
    assert.deepEqual(emails(), [["enqueued", "sent"], ["enqueued", "sent"]]);
    assert.equal(advanceDeliveries(data, NOW + DELIVERY_MS - 1), false);
    assert.equal(advanceDeliveries(data, NOW + DELIVERY_MS), true);
    assert.deepEqual(emails(), [["enqueued", "sent", last], ["enqueued", "sent", last]]);
  }
});

test("a batch is due at its time unless a pause holds it", () => {
  const batch = (workspaceId, dueIn, pausedFor) => ({
    workspaceId,
    dueAt: new Date(NOW + dueIn).toISOString(),
    ...(pausedFor !== undefined && { pausedUntil: new Date(NOW + pausedFor).toISOString() }),
    files: [],
  });
  const data = {
    waiting: [batch("due", -1), batch("later", 1000), batch("paused", -1, 5000), batch("pause over", -1, -1), batch("now", 0)],
  };
  assert.deepEqual(
    dueBatches(data, NOW).map((b) => b.workspaceId),
    ["due", "pause over", "now"],
  );
});
