import { describe, expect, it, vi } from "vitest";

// The formats take the time zone when they are built: fix it before the modules load.
vi.stubEnv("TZ", "Europe/Madrid");
const { rowOffers, rowTexts } = await import("./folderRow");

import type { PathSyncInfo, WaitingBatch } from "../../../service/records";
import type { FileStatus } from "../../../status/fileStatus";
import type { FolderEntry } from "../../../status/folderEntry";
import type { BatchFile } from "./folderModel";

const NOW = Date.parse("2026-03-10T12:00:00Z");
const entry = (over: Partial<FolderEntry> = {}): FolderEntry => ({
  name: "a.pdf",
  path: "/C/a.pdf",
  isDir: false,
  size: 2048,
  modifiedMs: Date.parse("2025-11-02T09:00:00Z"),
  incoming: false,
  local: { kind: "synced" },
  ...over,
});
const info = (over: Partial<PathSyncInfo> = {}): PathSyncInfo => ({
  workspaceId: "w1",
  fileId: "f1",
  addedAt: "2026-03-10T08:15:00Z",
  addedBy: "Anna",
  ...over,
});

describe("a folder row's time and second line", () => {
  it.each<[string, FolderEntry, PathSyncInfo | undefined, string, string]>([
    [
      "the office's time and who added it",
      entry(),
      info(),
      "09:15",
      "2 kB · Anna",
    ],
    [
      "no office record: the file's own time and size",
      entry(),
      undefined,
      "2 de nov. del 2025",
      "2 kB",
    ],
    [
      "an unreadable office time: the file's own",
      entry(),
      info({ addedAt: "soon" }),
      "2 de nov. del 2025",
      "2 kB · Anna",
    ],
    [
      "no time at all",
      entry({ modifiedMs: 0 }),
      info({ addedAt: null, addedBy: null }),
      "",
      "2 kB",
    ],
    [
      "an arriving file",
      entry({ incoming: true }),
      undefined,
      "2 de nov. del 2025",
      "Arribant del servidor",
    ],
    [
      "a folder",
      entry({ isDir: true, name: "C", path: "/C" }),
      info(),
      "09:15",
      "",
    ],
  ])("%s", (_, given, record, time, secondary) => {
    expect(rowTexts(given, record, NOW)).toEqual({ time, secondary });
  });
});

describe("what a folder row offers", () => {
  const batch = { workspaceId: "w1", files: [] } as unknown as WaitingBatch;
  const inBatch = (going: boolean) =>
    ({
      file: { fileId: "f9", path: "/C/a.pdf" },
      batch,
      state: { going },
    }) as unknown as BatchFile;
  const status = (canNotify: boolean) =>
    ({ key: "notNotified", tone: "warning", canNotify }) as FileStatus;
  const target = { workspaceId: "w1", fileId: "f1", fileName: "a.pdf" };

  it.each<
    [
      string,
      FolderEntry,
      PathSyncInfo | undefined,
      FileStatus | null,
      BatchFile | undefined,
      object,
    ]
  >([
    [
      "a file",
      entry(),
      info(),
      status(false),
      undefined,
      { deletable: true, notify: null, exclude: null },
    ],
    [
      "a folder",
      entry({ isDir: true }),
      undefined,
      null,
      undefined,
      { deletable: false, notify: null, exclude: null },
    ],
    [
      "a file its status lets tell the client",
      entry(),
      info(),
      status(true),
      undefined,
      { deletable: true, notify: target, exclude: null },
    ],
    [
      "such a file of no workspace",
      entry(),
      info({ workspaceId: null }),
      status(true),
      undefined,
      { deletable: true, notify: null, exclude: null },
    ],
    [
      "a file of a batch that waits",
      entry(),
      info(),
      status(false),
      inBatch(false),
      { deletable: true, notify: null, exclude: { batch, fileId: "f9" } },
    ],
    [
      "a file of a batch being sent",
      entry(),
      info(),
      status(false),
      inBatch(true),
      { deletable: false, notify: null, exclude: null },
    ],
  ])("%s", (_, given, record, badge, batchFile, offers) => {
    expect(rowOffers(given, record, badge, batchFile)).toEqual(offers);
  });
});
