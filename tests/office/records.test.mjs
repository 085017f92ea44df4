// The office's record keeping, without a server: pages of file events, moves, and the changes its file
// server reports.
import assert from "node:assert/strict";
import { test } from "node:test";
import { registerChange } from "../../tools/office/folder_activity.mjs";
import { applyMove, pageOfEvents } from "../../tools/office/service.mjs";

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
});

test("a move carries a folder's records and waiting files along, and the workspace follows the client folder", () => {
  const data = {
    files: {
      "/Forn Sala/Factures/a.pdf": { fileId: "f1", workspaceId: "ws-forn-sala" },
      "/Forn Sala/Factures 2/b.pdf": { fileId: "f2", workspaceId: "ws-forn-sala" },
      "/Forn Sala/c.pdf": { fileId: "f3", workspaceId: "ws-forn-sala" },
    },
    waiting: [{ workspaceId: "ws-forn-sala", files: [{ fileId: "f1", path: "/Forn Sala/Factures/a.pdf" }] }],
  };
  applyMove(data, "/Forn Sala/Factures", "/Taller Mas/Factures");
  applyMove(data, "/Forn Sala/c.pdf", "/Forn Sala/Arxiu/c.pdf");
  assert.deepEqual(data.files, {
    "/Forn Sala/Factures 2/b.pdf": { fileId: "f2", workspaceId: "ws-forn-sala" },
    "/Taller Mas/Factures/a.pdf": { fileId: "f1", workspaceId: "ws-taller-mas" },
    "/Forn Sala/Arxiu/c.pdf": { fileId: "f3", workspaceId: "ws-forn-sala" },
  });
  assert.equal(data.waiting[0].files[0].path, "/Taller Mas/Factures/a.pdf");
});

test("changes on the file server become events; a new client file waits to be sent, a removed one no longer", () => {
  const data = { files: {}, fileEvents: [], waiting: [] };
  let next = 1;
  const context = { now: Date.UTC(2026, 0, 10), newId: (prefix) => `${prefix}-${next++}` };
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
});
