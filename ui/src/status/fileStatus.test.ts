import { describe, expect, it } from "vitest";
import {
  aggregateEmailState,
  applyMark,
  deriveFileStatus,
  directoryStatus,
  notifiedRecently,
  type FileStatus,
  type ServiceFileInfo,
  type StatusOptions,
} from "./fileStatus";
import type { FileSyncKind } from "./folderEntry";

const NOW = Date.parse("2026-03-10T12:00:00Z");
const ago = (ms: number) => new Date(NOW - ms).toISOString();
const mails = (...latest: string[]) =>
  latest.map((key) => ({ statuses: [{ key, timestamp: ago(1000) }] }));

const base: ServiceFileInfo = { action: "added", workspaceId: "w1" };
const on: StatusOptions = { clientMailEnabled: true };
const off: StatusOptions = { clientMailEnabled: false };
const unset: StatusOptions = { clientMailEnabled: null };

type Row = [
  string,
  FileSyncKind,
  Partial<ServiceFileInfo>,
  StatusOptions,
  Pick<FileStatus, "key" | "tone"> & { canNotify?: boolean },
];

// One row per rule, then the precedence pairs the rules are built around.
const rows: Row[] = [
  ["1 sync error", "error", {}, on, { key: "syncError", tone: "danger" }],
  ["2 conflict", "conflict", {}, on, { key: "conflict", tone: "warning" }],
  [
    "3 deleted",
    "synced",
    { action: "deleted" },
    on,
    { key: "deleted", tone: "neutral" },
  ],
  [
    "4 failed send, may retry",
    "synced",
    { notification: { state: "not_notified", reason: "send_failed" } },
    on,
    { key: "noticeError", tone: "danger", canNotify: true },
  ],
  [
    "4 failed send, mail off",
    "synced",
    { notification: { state: "not_notified", reason: "send_failed" } },
    off,
    { key: "noticeError", tone: "danger", canNotify: false },
  ],
  [
    "4 mail error while notified",
    "synced",
    { recipients: mails("error"), notification: { state: "notified" } },
    on,
    { key: "noticeError", tone: "danger", canNotify: false },
  ],
  [
    "5 downloading",
    "downloading",
    {},
    on,
    { key: "downloading", tone: "progress" },
  ],
  [
    "6 uploading",
    "uploading",
    { notification: { state: "pending" } },
    on,
    { key: "uploading", tone: "progress" },
  ],
  ["7 queued", "queued", {}, on, { key: "queued", tone: "neutral" }],
  [
    "8 waiting upload",
    "waitingUpload",
    {},
    on,
    { key: "waitingUpload", tone: "neutral" },
  ],
  [
    "9 modified",
    "unknown",
    { action: "modified" },
    on,
    { key: "modified", tone: "neutral" },
  ],
  [
    "9 other action",
    "unknown",
    { action: "renamed" },
    on,
    { key: "synced", tone: "neutral" },
  ],
  [
    "10 no client even when delivered",
    "synced",
    { workspaceId: "", recipients: mails("delivered") },
    on,
    { key: "noClient", tone: "warning" },
  ],
  [
    "11 delivered",
    "synced",
    {
      recipients: mails("opened", "delivered"),
      notification: { state: "pending" },
    },
    on,
    { key: "delivered", tone: "brand" },
  ],
  [
    "12 sent",
    "synced",
    { recipients: mails("opened", "sent") },
    on,
    { key: "sent", tone: "info" },
  ],
  [
    "13 sending",
    "synced",
    { recipients: mails("delivered", "bounced") },
    on,
    { key: "sending", tone: "info" },
  ],
  [
    "14 pending",
    "synced",
    { notification: { state: "pending" } },
    on,
    { key: "scheduled", tone: "info" },
  ],
  [
    "15 notified",
    "synced",
    { notification: { state: "notified" } },
    on,
    { key: "sent", tone: "info" },
  ],
  [
    "16 backlog",
    "synced",
    { notification: { state: "not_notified", backlog: true } },
    off,
    { key: "backlog", tone: "neutral" },
  ],
  [
    "16 mail off",
    "synced",
    { notification: { state: "not_notified" } },
    off,
    { key: "mailOff", tone: "neutral" },
  ],
  [
    "16 not notified",
    "synced",
    { notification: { state: "not_notified" } },
    on,
    { key: "notNotified", tone: "warning", canNotify: true },
  ],
  [
    "17 mail off, no record",
    "synced",
    {},
    off,
    { key: "mailOff", tone: "neutral" },
  ],
  [
    "18 no record, flag unknown",
    "synced",
    {},
    unset,
    { key: "synced", tone: "neutral" },
  ],
  [
    "19 other state, 119 s old",
    "synced",
    { notification: { state: "other" as never }, addedAt: ago(119_000) },
    on,
    { key: "scheduled", tone: "info" },
  ],
  [
    "19 added in the future",
    "synced",
    { notification: { state: "other" as never }, addedAt: ago(-60_000) },
    on,
    { key: "scheduled", tone: "info" },
  ],
  [
    "20 other state, 120 s old",
    "synced",
    { notification: { state: "other" as never }, addedAt: ago(120_000) },
    on,
    { key: "notNotified", tone: "warning", canNotify: true },
  ],
  [
    "20 unparsable addedAt",
    "synced",
    { notification: { state: "other" as never }, addedAt: "ahir" },
    on,
    { key: "notNotified", tone: "warning", canNotify: true },
  ],
  [
    "error outranks deleted",
    "error",
    { action: "deleted" },
    on,
    { key: "syncError", tone: "danger" },
  ],
  [
    "conflict outranks delivered",
    "conflict",
    { recipients: mails("delivered") },
    on,
    { key: "conflict", tone: "warning" },
  ],
  [
    "failed notice outranks uploading",
    "uploading",
    { notification: { state: "not_notified", reason: "send_failed" } },
    on,
    { key: "noticeError", tone: "danger", canNotify: true },
  ],
];

describe("deriveFileStatus", () => {
  it.each(rows)("%s", (_name, kind, info, options, expected) => {
    expect(
      deriveFileStatus({ kind }, { ...base, ...info }, options, NOW),
    ).toEqual({ canNotify: false, ...expected });
  });
});

describe("aggregateEmailState", () => {
  const at = (key: string, timestamp: string) => ({ key, timestamp });
  it.each([
    ["no list", null, "none"],
    ["empty list", [], "none"],
    ["one error among delivered", mails("delivered", "error"), "error"],
    ["opened and sent", mails("opened", "sent"), "sent"],
    ["delivered and an untested key", mails("delivered", "bounced"), "sending"],
    [
      "a recipient without statuses",
      [{ statuses: [] }, ...mails("sent")],
      "sending",
    ],
    [
      "error, later delivered",
      [
        {
          statuses: [
            at("delivered", "2026-01-02T00:00:00Z"),
            at("error", "2026-01-01T00:00:00Z"),
          ],
        },
      ],
      "delivered",
    ],
    [
      "equal timestamps keep the given order",
      [
        {
          statuses: [
            at("delivered", "2026-01-01T00:00:00Z"),
            at("error", "2026-01-01T00:00:00Z"),
          ],
        },
      ],
      "error",
    ],
  ] as const)("%s", (_name, recipients, expected) => {
    expect(aggregateEmailState(recipients as never)).toBe(expected);
  });
});

describe("applyMark and directoryStatus", () => {
  it("shows marked sent-like files as sending and leaves the others", () => {
    const of = (key: FileStatus["key"]) => ({
      key,
      tone: "brand" as const,
      canNotify: true,
    });
    for (const key of ["sent", "delivered", "scheduled", "sending"] as const)
      expect(applyMark(of(key), true)).toEqual({
        key: "sending",
        tone: "info",
        canNotify: false,
      });
    expect(applyMark(of("notNotified"), true)).toEqual(of("notNotified"));
    expect(applyMark(of("delivered"), false)).toEqual(of("delivered"));
  });

  it.each([
    ["error", "syncError"],
    ["conflict", "conflict"],
    ["downloading", "downloading"],
    ["uploading", "uploading"],
    ["queued", "queued"],
    ["waitingUpload", "waitingUpload"],
    ["synced", null],
    ["unknown", null],
  ] as const)("folder row with local %s", (kind, key) => {
    expect(directoryStatus({ kind })?.key ?? null).toBe(key);
  });
});

describe("notifiedRecently", () => {
  const info = (...stamps: string[]) => ({
    emails: [
      { statuses: stamps.map((timestamp) => ({ key: "sent", timestamp })) },
    ],
  });
  it.each([
    ["no info", null, false],
    ["no e-mails", { emails: null }, false],
    ["newest 179 s old", info(ago(400_000), ago(179_000)), true],
    ["newest exactly 3 min old", info(ago(180_000)), false],
    ["one unparsable stamp", info(ago(1000), "x"), false],
  ] as const)("%s", (_name, given, expected) => {
    expect(notifiedRecently(given as never, NOW)).toBe(expected);
  });
});
