import { describe, expect, it, vi } from "vitest";

// The formats take the time zone when they are built: fix it before the modules load.
vi.stubEnv("TZ", "Europe/Madrid");
const { groupRows, loadPeriod, nextRuleChange: nextActivityChange } = await import("./activityModel");
const { batchRows, cardState, fillGlides, nextBatchTurn, uniqueIds, wholePixelShare } = await import("../batches/batchState");
const { cardChangesAt } = await import("../batches/cardChangesAt");
const {
  batchFilesOf,
  clientBatches,
  entryId,
  findArrivals,
  folderCard,
  folderCards,
  nextRuleChange,
  pollPeriod,
  rowStatuses,
  shownRows,
  statusRequestPaths,
} = await import("./folderModel");

import type { FileEvent, PathSyncInfo, WaitingBatch } from "../../../service/records";
import type { FolderEntry } from "../../../status/folderEntry";
import { fileKindOf } from "../rows/fileTypes";
import { activityKey, steppedRow } from "./activityKeys";
import { folderKey } from "./folderKeys";
import type { ArrivalInputs } from "./folderModel";
import { parseIgnoreText, refusedIgnoresText } from "./ignoreText";
import {
  autoScroll,
  clickRow,
  dragStarted,
  EMPTY_SELECTION,
  keepListed,
  overlaps,
  rectBetween,
  selectAll,
  stepCursor,
  type SelectionState,
} from "./selection";

const KEYS = ["a", "b", "c", "d", "e"];
const state = (selected: string[], anchor: string | null, cursor: string | null): SelectionState => ({
  selected: new Set(selected),
  anchor,
  cursor,
});
const plain = {};
const shift = { shiftKey: true };
const ctrl = { ctrlKey: true };

describe("selection", () => {
  // Each case: a start, a list of clicks, and the selection, anchor and cursor that follow.
  it.each([
    ["a click selects one row", [["c", plain]], ["c"], "c", "c"],
    ["Shift extends from the anchor", [["a", plain], ["d", shift]], ["a", "b", "c", "d"], "a", "d"],
    ["a second Shift range keeps the anchor", [["a", plain], ["d", shift], ["b", shift]], ["a", "b"], "a", "b"],
    ["Ctrl removes a selected row and makes it the anchor", [["a", plain], ["c", shift], ["b", ctrl]], ["a", "c"], "b", "b"],
    ["Shift after Ctrl ranges from the Ctrl row", [["b", ctrl], ["d", shift]], ["b", "c", "d"], "b", "d"],
    ["Ctrl+Shift toggles (Ctrl wins)", [["a", plain], ["c", { ctrlKey: true, shiftKey: true }]], ["a", "c"], "c", "c"],
    ["Cmd toggles like Ctrl", [["a", plain], ["e", { metaKey: true }]], ["a", "e"], "e", "e"],
    ["Shift with no anchor selects the row alone", [["c", shift]], ["c"], "c", "c"],
    ["a row that cannot be selected changes nothing", [["a", plain], ["zz", plain]], ["a"], "a", "a"],
  ] as const)("%s", (_, clicks, selected, anchor, cursor) => {
    let s = EMPTY_SELECTION;
    for (const [key, mods] of clicks) s = clickRow(s, KEYS, key, mods);
    expect([...s.selected].sort()).toEqual(selected);
    expect([s.anchor, s.cursor]).toEqual([anchor, cursor]);
  });

  it.each([
    ["ArrowDown with no cursor takes the first", state([], null, null), 1, false, "a", ["a"]],
    ["ArrowUp with no cursor takes the last", state([], null, null), -1, false, "e", ["e"]],
    ["ArrowDown on the last stays there", state(["e"], "e", "e"), 1, false, "e", ["e"]],
    ["ArrowUp on the first stays there", state(["a"], "a", "a"), -1, false, "a", ["a"]],
    ["Shift+ArrowDown extends from the anchor", state(["b", "c"], "b", "c"), 1, true, "d", ["b", "c", "d"]],
    ["a cursor that left the list restarts at the first", state([], "zz", "zz"), 1, true, "a", ["a"]],
  ] as const)("%s", (_, start, delta, extend, key, selected) => {
    const out = stepCursor(start, KEYS, delta, extend);
    expect(out.key).toBe(key);
    expect([...out.state.selected].sort()).toEqual(selected);
  });

  it("Shift+ArrowDown twice from a clicked row selects three rows", () => {
    let s = clickRow(EMPTY_SELECTION, KEYS, "b", plain);
    s = stepCursor(s, KEYS, 1, true).state;
    s = stepCursor(s, KEYS, 1, true).state;
    expect([...s.selected].sort()).toEqual(["b", "c", "d"]);
  });

  it("steps over no keys answer none", () => {
    expect(stepCursor(EMPTY_SELECTION, [], 1, false).key).toBeNull();
  });

  it("select all keeps anchor and cursor; a reload keeps what is still listed", () => {
    const all = selectAll(state(["b"], "b", "b"), KEYS);
    expect(all.selected.size).toBe(5);
    expect([all.anchor, all.cursor]).toEqual(["b", "b"]);
    const after = keepListed(state(["a", "c"], "c", "c"), ["a", "b"]);
    expect([...after.selected]).toEqual(["a"]);
    expect(after.cursor).toBe("c");
    const same = state(["a"], "a", "a");
    expect(keepListed(same, KEYS)).toBe(same);
  });

  it.each([
    ["inside", { left: 10, top: 10, width: 50, height: 50 }, true],
    ["crossing an edge", { left: 50, top: 50, width: 50, height: 50 }, true],
    ["touching the bottom edge only", { left: 10, top: 100, width: 50, height: 46 }, false],
    ["touching the right edge only", { left: 100, top: 10, width: 50, height: 50 }, false],
    ["below", { left: 10, top: 120, width: 50, height: 50 }, false],
  ])("marquee overlap: a box %s", (_, box, expected) => {
    const marquee = rectBetween({ x: 100, y: 100 }, { x: 0, y: 0 });
    expect(marquee).toEqual({ left: 0, top: 0, width: 100, height: 100 });
    expect(overlaps(marquee, box)).toBe(expected);
  });

  it("a drag starts at 5 px and scrolls near the edges", () => {
    expect(dragStarted({ x: 0, y: 0 }, { x: 4, y: 0 })).toBe(false);
    expect(dragStarted({ x: 0, y: 0 }, { x: 3, y: 4 })).toBe(true);
    expect(autoScroll(590, 100, 600)).toBe(12);
    expect(autoScroll(700, 100, 600)).toBe(12);
    expect(autoScroll(110, 100, 600)).toBe(-12);
    expect(autoScroll(300, 100, 600)).toBe(0);
  });
});

describe("file-type icons", () => {
  it.each([
    ["Report.PDF", "document"],
    ["notes.pages", "document"],
    ["photo.JPEG", "photo"],
    ["IMG.heic", "photo"],
    ["data.tar.gz", "archive"],
    ["nomines.xlsm", "table"],
    ["pdf", "blank"],
    ["notes.pages.bak", "blank"],
    ["", "blank"],
  ])("%s → %s", (name, kind) => expect(fileKindOf(name)).toBe(kind));
});

describe("waiting card", () => {
  const now = Date.parse("2026-03-10T10:00:00Z");
  const batch = (over: Partial<WaitingBatch> = {}): WaitingBatch => ({
    workspaceId: "w1",
    startedAt: "2026-03-10T09:50:00Z",
    dueAt: "2026-03-10T10:10:00Z",
    files: [{ fileId: "f1", path: "/Acme/Factures/a.pdf" }],
    ...over,
  });
  it.each([
    ["counting down", batch(), false, { paused: false, going: false, progress: 0.5, row: "scheduled", line: "S’enviarà d’aquí a 10:00" }],
    ["due time reached", batch({ dueAt: "2026-03-10T09:59:59Z" }), false, { paused: false, going: true, progress: 1, row: "sending", line: "S’està enviant…" }],
    ["sending", batch(), true, { paused: false, going: true, progress: 1, row: "sending", line: "S’està enviant…" }],
    ["paused", batch({ pausedUntil: "2026-03-11T00:00:00Z" }), false, { paused: true, going: false, progress: 0, row: "held", line: "En pausa. Sortirà en prémer «Envia ara», o cap a les 11:10." }],
    ["paused while being sent: the line stays paused, the rows go", batch({ pausedUntil: "2026-03-11T00:00:00Z" }), true, { paused: true, going: true, progress: 0, row: "sending", line: "En pausa. Sortirà en prémer «Envia ara», o cap a les 11:10." }],
    ["a pause that has ended", batch({ pausedUntil: "2026-03-10T09:00:00Z" }), false, { paused: false, going: false, progress: 0.5, row: "scheduled", line: "S’enviarà d’aquí a 10:00" }],
  ] as const)("%s", (_, b, sending, want) => {
    const s = cardState(b, [], sending, now);
    expect({ paused: s.paused, going: s.going, progress: s.progress, row: s.rowStatus.key, line: s.statusLine }).toEqual(want);
    expect(s.client).toBe("Acme");
    expect(s.headingId).toBe("waiting-w1");
  });
  // Each case: from, to, the share the fill moves in a second, the button's width in device pixels.
  it.each([
    ["a batch collecting for 20 minutes, one second on (a sixth of a pixel)", 0.5, 0.5 + 1 / 1200, 1 / 1200, 96, false],
    ["the same on a screen of twice the density", 0.5, 0.5 + 1 / 1200, 1 / 1200, 192, false],
    ["a slow batch's clock step of one whole pixel is drawn", 0.5, 0.5 + 1.02 / 96, 1 / 1200, 96, false],
    ["a batch collecting for a minute (1.6 px a second)", 0.5, 0.5 + 1 / 60, 1 / 60, 96, true],
    ["a due time moved later: the fill goes back", 0.8, 0.4, 1 / 1200, 96, true],
    ["a button not yet laid out", 0, 0.5, 1 / 60, 0, false],
    ["no change", 0.3, 0.3, 1 / 60, 96, false],
  ] as const)("the fill glides only by whole pixels: %s", (_, from, to, pace, width, glides) => {
    expect(fillGlides(from, to, pace, width)).toBe(glides);
  });
  // When the card's drawing next changes by time alone, so that its clock sleeps until then. Each case: the
  // batch, sending, the send-now button's width in device pixels, and that instant (at 11:00 in Madrid).
  const never = Number.POSITIVE_INFINITY;
  it.each([
    ["under the hour: the countdown's next second", batch(), false, 96, "2026-03-10T10:00:01Z"],
    ["half-way through a second of the countdown", batch({ dueAt: "2026-03-10T10:10:00.500Z" }), false, 96, "2026-03-10T10:00:00.500Z"],
    ["from the hour on: the fill's next device pixel", batch({ startedAt: "2026-03-10T08:00:00Z", dueAt: "2026-03-10T13:00:00Z" }), false, 96, "2026-03-10T10:00:18.750Z"],
    ["from the hour on, no start known: the countdown's first second", batch({ startedAt: "", dueAt: "2026-03-10T11:30:00Z" }), false, 96, "2026-03-10T10:30:00.001Z"],
    ["due tomorrow: midnight, when the day's name goes", batch({ startedAt: "", dueAt: "2026-03-11T20:00:00Z" }), false, 96, "2026-03-10T23:00:00Z"],
    ["not started yet: its start", batch({ startedAt: "2026-03-10T10:30:00Z", dueAt: "2026-03-10T12:00:00Z" }), false, 96, "2026-03-10T10:30:00Z"],
    ["a button not yet laid out: the next instant", batch({ startedAt: "2026-03-10T08:00:00Z", dueAt: "2026-03-10T13:00:00Z" }), false, 0, "2026-03-10T10:00:00.001Z"],
    ["paused: the pause's end", batch({ pausedUntil: "2026-03-10T10:30:00Z" }), false, 96, "2026-03-10T10:30:00Z"],
    ["paused past midnight: midnight", batch({ pausedUntil: "2026-03-11T09:00:00Z", dueAt: "2026-03-11T10:00:00Z" }), false, 96, "2026-03-10T23:00:00Z"],
    ["going, its due time passed", batch({ dueAt: "2026-03-10T09:59:59Z" }), false, 96, never],
    ["being sent", batch(), true, 96, never],
    ["a due time that does not parse", batch({ dueAt: "demà" }), false, 96, never],
    ["no batch", null, false, 96, never],
  ] as const)("the card's clock wakes %s", (_, b, sending, width, when) => {
    const at = typeof when === "string" ? Date.parse(when) : when;
    expect(cardChangesAt(b, sending, now, width)).toBe(at);
    // Nothing drawn changes before that instant.
    const drawn = (t: number) => {
      const s = cardState(b, [], sending, t);
      return [s.statusLine, s.rowStatus.key, s.going, wholePixelShare(s.progress, width), Math.round(s.progress * 100)];
    };
    const last = Number.isFinite(at) ? at - 1 : now + 7 * 86_400_000;
    for (const t of [(now + last) / 2, last]) expect(drawn(Math.floor(t))).toEqual(drawn(now));
  });
  it.each([
    ["a second that moves the fill a sixth of a pixel draws the same share", 0.5 + 1 / 1200, 96, 0.5],
    ["the next whole pixel", 0.5 + 0.9 / 96, 96, 49 / 96],
    ["empty and full stay exact", 1, 96, 1],
    ["empty", 0, 96, 0],
    ["a button not yet laid out draws the share as it is", 0.123, 0, 0.123],
  ] as const)("the fill is drawn by whole pixels: %s", (_, share, width, drawn) => {
    expect(wholePixelShare(share, width)).toBe(drawn);
  });
  it("without a batch it prepares, named by the first arrival's client", () => {
    const arrival = { path: "/Acme/b.pdf", arrival: { key: "scheduled", tone: "info", canNotify: false } } as const;
    const s = cardState(null, [arrival], false, now);
    expect([s.statusLine, s.headingId, s.progress]).toEqual(["Preparant l’enviament…", "waiting-Acme", 0]);
  });
  // The service's times are texts: one that does not parse gives a line that still reads, never "null".
  it.each([
    ["a due time that does not parse", batch({ dueAt: "demà" }), { going: false, progress: 0, row: "scheduled", line: "S’enviarà aviat" }],
    ["no due time at all", batch({ dueAt: undefined as never }), { going: false, progress: 0, row: "scheduled", line: "S’enviarà aviat" }],
    ["paused with a due time that does not parse", batch({ dueAt: "demà", pausedUntil: "2026-03-11T00:00:00Z" }), { going: false, progress: 0, row: "held", line: "En pausa. Sortirà en prémer «Envia ara»." }],
  ] as const)("%s", (_, b, want) => {
    const s = cardState(b, [], false, now);
    expect({ going: s.going, progress: s.progress, row: s.rowStatus.key, line: s.statusLine }).toEqual(want);
  });
  it("the activity view's card draws the batch's first five files by folder and name, whatever the service's order, and counts the rest", () => {
    const files = Array.from({ length: 2001 }, (_, i) => ({ fileId: `f${i}`, path: `/Acme/${i}.pdf` })).reverse();
    files.splice(1000, 0, { fileId: "sub", path: "/Acme/0/0.pdf" });
    const card = batchRows(batch({ files }));
    expect([card.rows.map((r) => r.file?.fileId), card.more]).toEqual([["f0", "f1", "f2", "f3", "f4"], 1997]);
    expect(batchRows(batch()).more).toBe(0);
  });
  it("the activity view's card leaves out the engine's conflict copies", () => {
    const copy = "/Acme/a.sync-conflict-20260310-101010-ABCDEFG.pdf";
    const files = [copy, "/Acme/a.pdf", ...Array.from({ length: 5 }, (_, i) => `/Acme/${i}.pdf`)].map((path, i) => ({ fileId: `f${i}`, path }));
    const card = batchRows(batch({ files }));
    // In name order, the copy nowhere.
    expect([card.rows.map((r) => r.path), card.more]).toEqual([["/Acme/0.pdf", "/Acme/1.pdf", "/Acme/2.pdf", "/Acme/3.pdf", "/Acme/4.pdf"], 1]);
  });
  it.each([
    ["one batch a workspace: the ids as they are", ["waiting-w1", "waiting-w2"], ["waiting-w1", "waiting-w2"]],
    ["two batches of one workspace", ["waiting-w1", "waiting-w1"], ["waiting-w1", "waiting-w1-2"]],
    ["a numbered id another workspace already has", ["waiting-w", "waiting-w", "waiting-w-2"], ["waiting-w", "waiting-w-3", "waiting-w-2"]],
    ["three of one", ["waiting-w", "waiting-w", "waiting-w"], ["waiting-w", "waiting-w-2", "waiting-w-3"]],
  ])("cards side by side get ids of their own: %s", (_, ids, unique) => {
    expect(uniqueIds(ids)).toEqual(unique);
  });
});

describe("folder rules", () => {
  const now = 1_000_000_000;
  const file = (path: string, kind = "synced", extra: Partial<FolderEntry> = {}): FolderEntry => ({
    name: path.slice(path.lastIndexOf("/") + 1),
    path,
    isDir: false,
    size: 1,
    modifiedMs: 1,
    incoming: false,
    local: { kind: kind as FolderEntry["local"]["kind"] },
    ...extra,
  });
  const iso = (ms: number) => new Date(ms).toISOString();
  const base: ArrivalInputs = {
    atRoot: false,
    syncPaused: false,
    clientMailEnabled: true,
    entries: null,
    statuses: new Map(),
    batchPaths: new Set(),
    firstSeen: new Map(),
    marked: () => false,
    now,
  };
  const entries = [
    file("/C/pending.pdf"),
    file("/C/fresh.pdf"),
    file("/C/old.pdf"),
    file("/C/uploading.pdf", "uploading"),
    file("/C/seen.pdf"),
    file("/C/seen-long-ago.pdf"),
    file("/C/in-batch.pdf"),
    file("/C/incoming.pdf", "downloading", { incoming: true }),
    // Still coming from the office, first listed 5 s ago: not a file about to be mailed to the client.
    file("/C/landing.pdf", "downloading", { incoming: true }),
    // Two people changed a file at once: the engine's copy is no document for the client.
    file("/C/seen.sync-conflict-20260310-101010-ABCDEFG.pdf", "conflict"),
    // Cannot be written here: it arrives, its problem told.
    file("/C/unwritable.pdf", "error"),
    { ...file("/C/dir"), isDir: true },
  ];
  const statuses = new Map<string, PathSyncInfo>([
    ["/C/pending.pdf", { fileId: "1", workspaceId: "w", notification: { state: "pending" } }],
    ["/C/fresh.pdf", { fileId: "2", workspaceId: "w", addedAt: iso(now - 10_000) }],
    ["/C/old.pdf", { fileId: "3", workspaceId: "w", addedAt: iso(now - 100_000) }],
    // In the batch already, so pending: it stands in the card as the batch's, never as arriving.
    ["/C/in-batch.pdf", { fileId: "7", workspaceId: "w", notification: { state: "pending" } }],
  ]);
  const firstSeen = new Map([
    ["/C/seen.pdf", now - 5_000],
    ["/C/seen-long-ago.pdf", now - 95_000],
    ["/C/landing.pdf", now - 5_000],
    ["/C/seen.sync-conflict-20260310-101010-ABCDEFG.pdf", now - 5_000],
    ["/C/unwritable.pdf", now - 5_000],
  ]);
  const inputs = { ...base, entries, statuses, firstSeen, batchPaths: new Set(["/C/in-batch.pdf"]) };

  it("finds the files about to join the client's notice", () => {
    expect(findArrivals(inputs).map((a) => [a.path, a.status.key])).toEqual([
      ["/C/pending.pdf", "scheduled"],
      ["/C/fresh.pdf", "scheduled"],
      ["/C/uploading.pdf", "uploading"],
      ["/C/seen.pdf", "scheduled"],
      ["/C/unwritable.pdf", "syncError"],
    ]);
  });
  it("a file of the client's batch is no arrival: the listing is not asked for every 1.5 s for it", () => {
    const batched = { ...base, entries: [file("/C/in-batch.pdf")], statuses, batchPaths: new Set(["/C/in-batch.pdf"]) };
    const arrivals = findArrivals(batched);
    expect(arrivals).toEqual([]);
    const statusOf = rowStatuses({ statuses, syncPaused: false, clientMailEnabled: true, marked: () => false, now });
    expect(pollPeriod(arrivals.length, [], statuses, statusOf, now)).toBe(30_000);
  });

  // A top-level folder the office has no workspace for is no client: nothing in it is about to be sent.
  const noClient = (over: Partial<PathSyncInfo>) => new Map<string, PathSyncInfo>([["/Nou/a.pdf", { fileId: "1", addedAt: iso(now - 10_000), ...over }]]);
  const fresh = [file("/Nou/a.pdf"), file("/Nou/b.pdf"), file("/Nou/c.pdf", "uploading")];
  const seenNow = new Map([["/Nou/b.pdf", now - 1_000]]);
  it.each([
    ["a record without a workspace, added 10 s ago", noClient({}), new Set<string>(), []],
    ["a record with an empty workspace", noClient({ workspaceId: "" }), new Set<string>(), []],
    ["files the service has no record of yet, in a folder of no client", new Map(), new Set<string>(), []],
    ["the same in a folder whose files the service filed under a client", noClient({ workspaceId: "w", notification: { state: "notified" } }), new Set<string>(), ["/Nou/b.pdf", "/Nou/c.pdf"]],
    ["the same while the client has a batch", new Map(), new Set(["/Nou/x.pdf"]), ["/Nou/b.pdf", "/Nou/c.pdf"]],
  ])("arrivals with %s", (_, records, batchPaths, arriving) => {
    const view = { ...base, entries: fresh, statuses: records, batchPaths, firstSeen: seenNow };
    expect(findArrivals(view).map((a) => a.path)).toEqual(arriving);
  });
  it("a file being sent is no arrival though its record still says pending", () => {
    const view = { ...inputs, marked: (id: string | undefined) => id === "1" };
    expect(findArrivals(view).map((a) => a.path)).not.toContain("/C/pending.pdf");
  });

  it.each([
    ["at the root", { atRoot: true }],
    ["while paused", { syncPaused: true }],
    ["with client mail unknown", { clientMailEnabled: null }],
    ["with client mail off", { clientMailEnabled: false }],
    ["before the first listing", { entries: null }],
  ])("has none %s", (_, over) => expect(findArrivals({ ...inputs, ...over })).toEqual([]));

  it.each([
    ["mail on: each batch with files whose first file is this client's", "Acme", true, ["w2", "w3"]],
    ["another client", "Other", true, []],
    ["at the root", null, true, []],
    ["mail off", "Acme", false, []],
    ["mail not known yet", "Acme", null, []],
  ] as const)("the client's batches, %s", (_, client, mail, workspaceIds) => {
    const waiting: WaitingBatch[] = [
      { workspaceId: "w1", dueAt: "", startedAt: "", files: [] },
      { workspaceId: "w2", dueAt: "", startedAt: "", files: [{ fileId: "a", path: "/Acme/Sub/a.pdf" }] },
      { workspaceId: "w3", dueAt: "", startedAt: "", files: [{ fileId: "b", path: "/Acme/b.pdf" }] },
    ];
    expect(clientBatches(waiting, client, mail).map((b) => b.workspaceId)).toEqual(workspaceIds);
  });

  const scheduled = { key: "scheduled", tone: "info", canNotify: false } as const;
  const waitingFile = (path: string) => ({ fileId: `id:${path}`, path });
  const batchOf = (paths: string[]): WaitingBatch => ({ workspaceId: "w", dueAt: "", startedAt: "", files: paths.map(waitingFile) });
  const six = ["a", "b", "c", "d", "e", "f"].map((n) => `/C/${n}.pdf`);
  const copyOf = (stem: string) => `${stem}.sync-conflict-20260310-101010-ABCDEFG.pdf`;
  const sub = { ...file("/C/Sub"), isDir: true };
  // The row rule. Each case: the listing, the client's batch, the arriving paths; then the files the card
  // draws, the rows below it, how many card files those rows hold, and the batch's files elsewhere. Every
  // listed entry is either drawn in the card or a row, never both and never neither.
  it.each([
    ["nothing waiting", [file("/C/a.pdf"), sub], null, [], [], ["/C/a.pdf", "/C/Sub"], 0, undefined],
    ["a batch file and an arrival: both in the card", [file("/C/a.pdf"), file("/C/b.pdf"), file("/C/c.pdf")], batchOf(["/C/b.pdf"]), ["/C/a.pdf"], ["/C/a.pdf", "/C/b.pdf"], ["/C/c.pdf"], 0, { count: 0, folder: null, path: null }],
    ["six batch files: the sixth stays a row", [sub, ...six.map((p) => file(p))], batchOf(six), [], six.slice(0, 5), ["/C/Sub", "/C/f.pdf"], 1, { count: 0, folder: null, path: null }],
    ["six arrivals: the sixth stays a row", six.map((p) => file(p)), null, six, six.slice(0, 5), ["/C/f.pdf"], 1, { count: 0, folder: null, path: null }],
    ["the batch's file lies in a sub-folder: the card stands with none drawn", [sub, file("/C/own.pdf")], batchOf(["/C/Sub/x.pdf"]), [], [], ["/C/Sub", "/C/own.pdf"], 0, { count: 1, folder: "Sub", path: "/C/Sub" }],
    ["a sub-folder's view of a batch in its parent", [file("/C/Sub/own.pdf")], batchOf(["/C/a.pdf", "/C/b.pdf"]), [], [], ["/C/Sub/own.pdf"], 0, { count: 2, folder: "C", path: "/C" }],
    ["files elsewhere in two folders", [file("/C/a.pdf")], batchOf(["/C/a.pdf", "/C/Sub/x.pdf", "/C/Altres/y.pdf"]), [], ["/C/a.pdf"], [], 0, { count: 2, folder: null, path: null }],
    ["no listing yet", null, batchOf(["/C/a.pdf"]), [], [], [], 0, undefined],
    ["the engine's conflict copies in the batch, here and elsewhere: rows, never the card's", [file("/C/a.pdf"), file(copyOf("/C/a"), "conflict")], batchOf(["/C/a.pdf", copyOf("/C/a"), copyOf("/C/Sub/x")]), [], ["/C/a.pdf"], [copyOf("/C/a")], 0, { count: 0, folder: null, path: null }],
  ] as const)("the rows with %s", (_, listing, batch, arriving, drawn, rows, below, elsewhere) => {
    const arrivals = arriving.map((path) => ({ path, status: scheduled }));
    const card = folderCard(listing, batch, arrivals);
    expect(card.rows.map((r) => r.path)).toEqual(drawn);
    expect(shownRows(listing, [card]).map((e) => e.path)).toEqual(rows);
    expect([card.below, card.more, card.elsewhere]).toEqual([below, 0, elsewhere]);
  });
  // Two batches of one client, each with its card. Each case: the listing, the batches' paths, the arriving
  // paths; then the paths each card draws, and the rows left below the cards.
  const twoBatches = (first: string[], second: string[]) => [
    { ...batchOf(first), workspaceId: "w1" },
    { ...batchOf(second), workspaceId: "w2" },
  ];
  it.each([
    ["two batches and an arrival: the arrival in the first card only", [file("/C/a.pdf"), file("/C/b.pdf"), file("/C/new.pdf")], twoBatches(["/C/a.pdf"], ["/C/b.pdf"]), ["/C/new.pdf"], [["/C/a.pdf", "/C/new.pdf"], ["/C/b.pdf"]], []],
    ["two batches, arrivals only in the listing of the second's folder", [file("/C/b.pdf"), file("/C/new.pdf")], twoBatches(["/C/Sub/a.pdf"], ["/C/b.pdf"]), ["/C/new.pdf"], [["/C/new.pdf"], ["/C/b.pdf"]], []],
    ["no batch: one card of the arrivals", [file("/C/new.pdf"), file("/C/old.pdf")], [], ["/C/new.pdf"], [["/C/new.pdf"]], ["/C/old.pdf"]],
    ["no batch, nothing arriving: no card", [file("/C/old.pdf")], [], [], [], ["/C/old.pdf"]],
  ] as const)("the cards with %s", (_, listing, batches, arriving, drawn, rows) => {
    const arrivals = arriving.map((path) => ({ path, status: scheduled }));
    const cards = folderCards(listing, batches, arrivals);
    expect(cards.map((c) => c.rows.rows.map((r) => r.path))).toEqual(drawn);
    expect(cards.map((c) => c.batch?.workspaceId ?? null)).toEqual(batches.length ? ["w1", "w2"] : drawn.map(() => null));
    expect(shownRows(listing, cards.map((c) => c.rows)).map((e) => e.path)).toEqual(rows);
  });
  // The batches' files among the rows: each wears its own batch's badge, and its exclude names that batch and
  // that batch's file. A path in two batches is the first's. Each case: the path, then the workspace, the file
  // id and the badge it gets.
  const counting = { ...batchOf(["/C/a.pdf", "/C/shared.pdf"]), workspaceId: "w1", dueAt: iso(now + 60_000) };
  const paused = { ...batchOf(["/C/shared.pdf", "/C/b.pdf"]), workspaceId: "w2", dueAt: iso(now + 60_000), pausedUntil: iso(now + 30_000) };
  paused.files[0] = { ...paused.files[0], fileId: "w2:shared" };
  it.each([
    ["a file of the first batch", "/C/a.pdf", false, ["w1", "id:/C/a.pdf", "scheduled"]],
    ["a file of the second batch", "/C/b.pdf", false, ["w2", "id:/C/b.pdf", "held"]],
    ["a path in both batches", "/C/shared.pdf", false, ["w1", "id:/C/shared.pdf", "scheduled"]],
    ["a file of the second batch while it is being sent", "/C/b.pdf", true, ["w2", "id:/C/b.pdf", "sending"]],
    ["a path in both while the second is being sent", "/C/shared.pdf", true, ["w1", "id:/C/shared.pdf", "scheduled"]],
    ["a file of no batch", "/C/other.pdf", false, null],
  ] as const)("a row of %s", (_, path, sendingSecond, expected) => {
    const files = batchFilesOf([{ batch: counting, sending: false }, { batch: paused, sending: sendingSecond }, { batch: null, sending: false }], now);
    const found = files.get(path);
    expect(found ? [found.batch.workspaceId, found.file.fileId, found.state.rowStatus.key] : null).toEqual(expected);
  });
  it("a folder of 2,001 new files: the card draws five in listing order, the other 1,996 stay among the rows", () => {
    const names = Array.from({ length: 2001 }, (_, i) => `/C/${String(i).padStart(4, "0")}.pdf`);
    const listing = [{ ...file("/C/Sub"), isDir: true }, ...names.map((n) => file(n))];
    // Batched in arrival order (the last file first), one of them in a sub-folder; the first file arrives.
    const batch = batchOf(["/C/Sub/x.pdf", ...names.slice(1).reverse()]);
    const card = folderCard(listing, batch, [{ path: names[0], status: scheduled }]);
    expect(card.rows.map((r) => [r.path, r.file ? "batch" : r.arrival.key])).toEqual([
      ["/C/0000.pdf", "scheduled"],
      ["/C/0001.pdf", "batch"],
      ["/C/0002.pdf", "batch"],
      ["/C/0003.pdf", "batch"],
      ["/C/0004.pdf", "batch"],
    ]);
    expect(card.rows[1].file?.fileId).toBe("id:/C/0001.pdf");
    expect([card.below, card.elsewhere]).toEqual([1996, { count: 1, folder: "Sub", path: "/C/Sub" }]);
    const rows = shownRows(listing, [card]);
    expect([rows.length, rows[0].path, rows[1].path, rows[1996].path]).toEqual([1997, "/C/Sub", "/C/0005.pdf", "/C/2000.pdf"]);
  });
  // Rows that stand for a file of the card wear the card's badge: the batch's row status or the arrival's.
  // A sync error or a conflict copy outranks the card's badge.
  it("a batch file among the rows shows the batch's status, an arrival its own, any other file its record's, a problem its own", () => {
    const held = { key: "held", tone: "info", canNotify: false } as const;
    const uploading = { key: "uploading", tone: "progress", canNotify: false } as const;
    const cardStatus = (p: string) => ({ "/C/f.pdf": held, "/C/g.pdf": uploading, "/C/e.pdf": held, [copyOf("/C/f")]: held })[p];
    const records = new Map<string, PathSyncInfo>([["/C/x.pdf", { fileId: "1", workspaceId: "w", notification: { state: "notified" } }]]);
    const statusOf = rowStatuses({ statuses: records, cardStatus, syncPaused: false, clientMailEnabled: true, marked: () => false, now });
    const rows = [file("/C/f.pdf"), file("/C/g.pdf"), file("/C/x.pdf"), file("/C/e.pdf", "error"), file(copyOf("/C/f"), "conflict")];
    expect(rows.map((e) => statusOf(e)?.key)).toEqual(["held", "uploading", "sent", "syncError", "conflict"]);
  });
  it("a batch file the card draws that cannot be written here shows its problem, not the batch's badge", () => {
    const card = folderCard([file("/C/a.pdf"), file("/C/b.pdf", "error")], batchOf(["/C/a.pdf", "/C/b.pdf"]), []);
    expect(card.rows.map((r) => [r.path, r.problem?.key ?? null])).toEqual([["/C/a.pdf", null], ["/C/b.pdf", "syncError"]]);
  });
  it.each([
    ["counting down: its due time", { dueAt: iso(now + 60_000) }, now + 60_000],
    ["paused until before its due: the pause's end", { pausedUntil: iso(now + 30_000), dueAt: iso(now + 60_000) }, now + 30_000],
    ["overdue, no pause: nothing", { dueAt: iso(now - 1) }, Number.POSITIVE_INFINITY],
    ["a due time that does not parse: nothing", { dueAt: "soon" }, Number.POSITIVE_INFINITY],
  ])("the batch turns by time alone, %s", (_, times, at) => {
    expect(nextBatchTurn({ ...batchOf(["/C/a.pdf"]), ...times }, now)).toBe(at);
  });

  // Each case: the row's service record (none when empty) and the number of arrivals, and the period.
  const sentAt = (msAgo: number) => ({ statuses: [{ key: "sent", timestamp: iso(now - msAgo) }] });
  const queued = { statuses: [{ key: "queued", timestamp: iso(now) }] };
  it.each([
    ["files arriving", 1, {}, 1_500],
    ["nothing moving", 0, { fileId: "1", workspaceId: "w", notification: { state: "notified" } }, 30_000],
    ["a notice sent 2 minutes ago", 0, { fileId: "1", workspaceId: "w", emails: [sentAt(120_000)] }, 3_000],
    ["a notice sent 3 minutes ago", 0, { fileId: "1", workspaceId: "w", emails: [sentAt(180_000)] }, 30_000],
    ["a notice being sent", 0, { fileId: "1", workspaceId: "w", emails: [queued] }, 3_000],
    ["a file marked by a send", 0, { fileId: "marked", workspaceId: "w", notification: { state: "notified" } }, 3_000],
  ] as const)("the listing's period with %s", (_, arriving, record, period) => {
    const rows = [file("/C/a.pdf")];
    const statuses = new Map<string, PathSyncInfo>("fileId" in record ? [["/C/a.pdf", record as PathSyncInfo]] : []);
    const marked = (id: string | undefined) => id === "marked";
    const statusOf = rowStatuses({ statuses, syncPaused: false, clientMailEnabled: true, marked, now });
    expect(pollPeriod(arriving, rows, statuses, statusOf, now)).toBe(period);
  });

  // Each case: what the view holds, and the instant at which time alone next changes a rule's answer.
  const record = (over: Partial<PathSyncInfo>) => new Map([["/C/a.pdf", { fileId: "1", workspaceId: "w", ...over }]]);
  it.each([
    ["a file first seen 5 s ago: its 90 s end", { firstSeen: new Map([["/C/a.pdf", now - 5_000]]) }, now + 85_000],
    ["a record added 10 s ago without a notice: its 90 s end", { statuses: record({ addedAt: iso(now - 10_000) }) }, now + 80_000],
    ["a record added 100 s ago: its grace before «not notified» ends", { statuses: record({ addedAt: iso(now - 100_000) }) }, now + 20_000],
    ["a notice sent a minute ago: it stops being recent", { statuses: record({ emails: [sentAt(60_000)] }) }, now + 120_000],
    ["a file first seen while paused: only the new day", { syncPaused: true, firstSeen: new Map([["/C/a.pdf", now - 5_000]]) }, "midnight"],
    ["times long past: only the new day", { firstSeen: new Map([["/C/a.pdf", now - 500_000]]) }, "midnight"],
    ["the client's batch due in 30 s: its rows turn to being sent", { batches: [{ ...batchOf(["/C/x.pdf"]), dueAt: iso(now + 30_000) }] }, now + 30_000],
    ["the client's batch paused for 20 s: its rows stop being held", { batches: [{ ...batchOf(["/C/x.pdf"]), pausedUntil: iso(now + 20_000), dueAt: iso(now - 1) }] }, now + 20_000],
    ["two batches of the client: the second's due time, the earlier", { batches: [{ ...batchOf(["/C/x.pdf"]), dueAt: iso(now + 30_000) }, { ...batchOf(["/C/y.pdf"]), dueAt: iso(now + 10_000) }] }, now + 10_000],
  ] as const)("the next change of a rule: %s", (_, over, at) => {
    // The client has a batch: the folder is a client's.
    const view: ArrivalInputs = { ...base, entries: [file("/C/a.pdf")], batchPaths: new Set(["/C/x.pdf"]), ...over };
    const today = new Date(now);
    const midnight = new Date(today.getFullYear(), today.getMonth(), today.getDate() + 1).getTime();
    expect(nextRuleChange(view)).toBe(at === "midnight" ? midnight : at);
  });

  it("asks the service about the first 500 files here, not folders or items still arriving", () => {
    const many = Array.from({ length: 700 }, (_, i) => file(`/C/f${String(i).padStart(3, "0")}`));
    const paths = statusRequestPaths([{ ...file("/C/d"), isDir: true }, file("/C/x", "downloading", { incoming: true }), ...many]);
    expect(paths).toHaveLength(500);
    expect(paths[0]).toBe("/C/f000");
  });

  it("makes element ids from any name, a lone surrogate included", () => {
    expect(entryId("/Client A/Factura (1).pdf")).toBe("entry-%2FClient%20A%2FFactura%20(1).pdf");
    expect(entryId("/C/\uD800x")).toBe("entry-%2FC%2F%EF%BF%BDx");
    expect(entryId("/C/😀")).toBe("entry-%2FC%2F%F0%9F%98%80");
  });
});

describe("activity day groups", () => {
  const now = Date.parse("2026-03-10T12:00:00+01:00");
  const event = (id: string, createdAt: string, over: Partial<FileEvent> = {}): FileEvent => ({
    identifier: id,
    action: "added",
    filePath: `/C/${id}.pdf`,
    fileName: `${id}.pdf`,
    createdAt,
    ...over,
  });
  it("groups consecutive days under their headings in the computer's time zone", () => {
    const groups = groupRows(
      [
        event("a", "2026-03-09T23:30:00Z"), // 00:30 today in Madrid
        event("b", "2026-03-09T22:50:00Z"), // 23:50 yesterday
        event("c", "2026-03-08T10:00:00Z"),
        event("d", "2026-03-09T23:45:00Z"), // today again, after another day: a second group
      ],
      [],
      now,
    );
    expect(groups.map((g) => [g.heading, g.events.map((e) => e.identifier)])).toEqual([
      ["Avui", ["a"]],
      ["Ahir", ["b"]],
      ["Diumenge, 8 de març", ["c"]],
      ["Avui", ["d"]],
    ]);
  });
  it("leaves out added files that stand in a shown card", () => {
    const batches: WaitingBatch[] = [
      { workspaceId: "w", dueAt: "", startedAt: "", files: [{ fileId: "F", path: "/C/a.pdf" }] },
    ];
    const events = [event("a", "2026-03-10T10:00:00Z", { fileId: "F" }), event("b", "2026-03-10T10:00:00Z", { fileId: "F", action: "modified" })];
    expect(groupRows(events, batches, now)[0].events.map((e) => e.identifier)).toEqual(["b"]);
  });
});

describe("activity rules over time", () => {
  const now = Date.parse("2026-03-10T12:00:00+01:00");
  const midnight = Date.parse("2026-03-11T00:00:00+01:00");
  const iso = (at: number) => new Date(at).toISOString();
  const added = (over: Partial<FileEvent> = {}): FileEvent => ({
    identifier: "e",
    action: "added",
    fileId: "F",
    filePath: "/C/a.pdf",
    fileName: "a.pdf",
    createdAt: iso(now - 3_600_000),
    ...over,
  });
  const record = (over: Partial<PathSyncInfo>) => new Map([["/C/a.pdf", { fileId: "F", ...over }]]);
  const sentAt = (msAgo: number) => [{ statuses: [{ key: "sent", timestamp: iso(now - msAgo) }] }];
  const none = new Map<string, PathSyncInfo>();

  // Each case: the events, their service records, the time now, and the instant at which time alone next
  // changes a rule.
  it.each([
    ["an old event: only the new day", [added()], none, now, midnight],
    ["an event added 100 s ago: its grace before «not notified» ends", [added({ createdAt: iso(now - 100_000) })], none, now, now + 20_000],
    ["the record's time of adding wins over the event's", [added({ createdAt: iso(now - 100_000) })], record({ addedAt: iso(now - 30_000) }), now, now + 90_000],
    ["a notice sent a minute ago: the list slows down at its 3 minutes", [added()], record({ emails: sentAt(60_000) }), now, now + 120_000],
    ["the earlier of two", [added({ createdAt: iso(now - 110_000) })], record({ emails: sentAt(60_000) }), now, now + 10_000],
    ["a modified file has no grace", [added({ action: "modified", createdAt: iso(now - 100_000) })], none, now, midnight],
    ["an unreadable time: only the new day", [added({ createdAt: "ahir" })], none, now, midnight],
    ["at 23:59 with a notice sent at 23:58: the new day first", [added()], record({ emails: sentAt(-(midnight - 120_000 - now)) }), midnight - 60_000, midnight],
  ] as const)("the next change: %s", (_, events, statuses, clock, at) => {
    expect(nextActivityChange(events, statuses, clock)).toBe(at);
  });

  // Each case: the events, their records, whether the file is marked, and the period of the list's loads.
  it.each([
    ["nothing moving", [added()], record({ notification: { state: "notified" } }), false, 30_000],
    ["a file marked by a send", [added()], none, true, 3_000],
    ["a notice sent 2 minutes ago", [added()], record({ emails: sentAt(120_000) }), false, 3_000],
    ["a notice sent 3 minutes ago", [added()], record({ emails: sentAt(180_000) }), false, 30_000],
    ["a recent notice on a deleted file's path", [added({ action: "deleted" })], record({ emails: sentAt(10_000) }), true, 30_000],
  ] as const)("the period with %s", (_, events, statuses, marked, period) => {
    expect(loadPeriod(events, statuses, (id) => marked && id === "F", now)).toBe(period);
  });
});

describe("folder keys", () => {
  // Each case: the key, whether the view is at the root, whether exactly one row is selected, then the
  // action and whether the browser's own action is suppressed.
  it.each([
    ["Escape clears", { key: "Escape" }, false, true, "clear", false],
    ["ArrowDown steps without the browser scrolling", { key: "ArrowDown" }, false, false, "step", true],
    ["Ctrl+A selects all", { key: "a", ctrlKey: true }, false, false, "selectAll", true],
    ["Cmd+A in capitals selects all", { key: "A", metaKey: true }, false, false, "selectAll", true],
    ["Delete deletes", { key: "Delete" }, false, false, "delete", true],
    ["Ctrl+Backspace deletes, not goes up", { key: "Backspace", ctrlKey: true }, false, false, "delete", true],
    ["Backspace goes up", { key: "Backspace" }, false, false, "up", false],
    ["Backspace at the root does nothing", { key: "Backspace" }, true, false, null, false],
    ["Enter opens the one selected row", { key: "Enter" }, false, true, "open", false],
    ["Enter with none or several selected does nothing", { key: "Enter" }, false, false, null, false],
    ["Ctrl+R reveals the one selected row", { key: "r", ctrlKey: true }, false, true, "reveal", true],
    ["Ctrl+R with several selected leaves the key to the page", { key: "r", ctrlKey: true }, false, false, null, false],
    ["a letter alone does nothing", { key: "a" }, false, true, null, false],
  ] as const)("%s", (_, press, atRoot, one, action, prevent) => {
    const out = folderKey(press, atRoot, one);
    expect([out.action?.kind ?? null, out.preventDefault]).toEqual([action, prevent]);
  });
  it("Shift with an arrow extends the range", () => {
    expect(folderKey({ key: "ArrowUp", shiftKey: true }, false, false).action).toEqual({ kind: "step", delta: -1, extend: true });
  });
});

describe("activity keys", () => {
  // Each case: the key, whether the list has rows, whether a row of a file still there is selected, then the
  // action and whether the browser's own action is suppressed.
  it.each([
    ["any key on an empty list does nothing", { key: "ArrowDown" }, false, false, null, false],
    ["Escape clears", { key: "Escape" }, true, false, "clear", false],
    ["ArrowUp steps without the browser scrolling", { key: "ArrowUp" }, true, false, "step", true],
    ["Delete deletes the selected file", { key: "Delete" }, true, true, "delete", true],
    ["Cmd+Backspace deletes too", { key: "Backspace", metaKey: true }, true, true, "delete", true],
    ["Ctrl+Backspace deletes too", { key: "Backspace", ctrlKey: true }, true, true, "delete", true],
    ["Backspace alone trashes nothing", { key: "Backspace" }, true, true, null, false],
    ["Enter opens", { key: "Enter" }, true, true, "open", false],
    ["Ctrl+R in capitals reveals, and the page is not reloaded", { key: "R", ctrlKey: true }, true, true, "reveal", true],
    ["Enter on a deleted file's row, or with none selected, does nothing", { key: "Enter" }, true, false, null, false],
    ["Ctrl+R with none selected leaves the key alone", { key: "r", ctrlKey: true }, true, false, null, false],
  ] as const)("%s", (_, press, hasRows, actionable, action, prevent) => {
    const out = activityKey(press, hasRows, actionable);
    expect([out.action?.kind ?? null, out.preventDefault]).toEqual([action, prevent]);
  });
  it.each([
    ["none selected: the first", -1, 1, 0],
    ["down from the last stays", 2, 1, 2],
    ["up from the first stays", 0, -1, 0],
    ["down one", 0, 1, 1],
  ] as const)("the step: %s", (_, at, delta, to) => expect(steppedRow(at, delta, 3)).toBe(to));
});

it("reads the ignore text: Windows line ends, blank lines dropped, spaces trimmed, duplicates kept", () => {
  expect(parseIgnoreText("*.tmp\r\n\r\n  ~$*  \r\n*.tmp")).toEqual(["*.tmp", "~$*", "*.tmp"]);
  expect(parseIgnoreText("")).toEqual([]);
});

it.each([
  ["[abc", "No s’ha desat la llista: el patró «[abc» no és vàlid. Es manté la llista anterior."],
  // Shown as typed, whatever it holds.
  ["{a,$&[", "No s’ha desat la llista: el patró «{a,$&[» no és vàlid. Es manté la llista anterior."],
  [undefined, "No s’ha desat la llista: té un patró que no és vàlid. Es manté la llista anterior."],
])("tells a refused pattern list naming %j", (pattern, text) => {
  expect(refusedIgnoresText(pattern)).toBe(text);
});
