import { describe, expect, it } from "vitest";
import { ApiError } from "../../../service/errors";
import { failureMessage } from "../../../service/failureMessage";
import type { WaitingBatch } from "../../../service/records";
import {
  conflictCopiesOf,
  documentCount,
  exclusionEnded,
  exclusionsDue,
  type ExclusionBook,
} from "./conflictCopies";
import { notifyFailureWording } from "./notifyFailureWording";
import { sendNowText } from "./sendNowText";
import { afterSend, batchLeft, stillSent, withoutSent } from "./sentBatches";
import { periodChangesAt, waitingPeriod } from "./waitingPeriod";

const NOW = Date.parse("2026-03-10T12:00:00Z");

describe("waiting period", () => {
  const batch = (
    dueIn: number | string,
    pausedUntil: string | null = null,
  ): WaitingBatch => ({
    workspaceId: "w",
    dueAt:
      typeof dueIn === "string" ? dueIn : new Date(NOW + dueIn).toISOString(),
    startedAt: "",
    pausedUntil,
    files: [],
  });
  it.each([
    ["nothing waiting", [], 0, 20_000],
    ["files arriving", [], 2, 1_500],
    ["due in 14.9 s", [batch(14_900)], 0, 2_000],
    ["due in 15 s", [batch(15_000)], 0, 20_000],
    ["due time passed", [batch(-60_000)], 0, 2_000],
    [
      "paused, its pause over",
      [batch(-60_000, new Date(NOW - 1000).toISOString())],
      0,
      20_000,
    ],
    ["pause of empty text", [batch(1_000, "")], 0, 2_000],
    ["unparsable due time", [batch("demà")], 0, 20_000],
  ] as const)("%s", (_name, batches, arrivals, period) => {
    expect(waitingPeriod([...batches], arrivals, NOW)).toBe(period);
  });

  // When the period changes with no new answer: the first batch to come within 15 s of its due time.
  it.each([
    ["nothing waiting", [], 0, null],
    ["due in 60 s", [batch(60_000)], 0, NOW + 45_001],
    ["the earlier of two", [batch(90_000), batch(40_000)], 0, NOW + 25_001],
    ["one already due soon", [batch(60_000), batch(-1)], 0, null],
    ["files arriving", [batch(60_000)], 1, null],
    ["paused", [batch(60_000, "2099-01-01T00:00:00Z")], 0, null],
    ["unparsable due time", [batch("demà")], 0, null],
  ] as const)(
    "period changes by the clock: %s",
    (_name, batches, arrivals, at) => {
      expect(periodChangesAt([...batches], arrivals, NOW)).toBe(at);
      if (at !== null) {
        expect(waitingPeriod([...batches], arrivals, at - 1)).toBe(20_000);
        expect(waitingPeriod([...batches], arrivals, at)).toBe(2_000);
      }
    },
  );
});

describe("send-now result texts", () => {
  it.each([
    [{ result: "sent" }, "Avís enviat."],
    [
      { result: "failed" },
      "No s’ha pogut enviar ara. Es tornarà a provar sol d’aquí a uns minuts.",
    ],
    [{ result: "nothing" }, "Ja no hi havia res pendent d’enviar."],
    [
      { result: "notSent", reason: "all_deleted" },
      "No s’ha enviat: els fitxers ja no hi són.",
    ],
    [
      { result: "notSent", reason: "no_members" },
      "No s’ha enviat: el client no té ningú a qui avisar.",
    ],
    [{ result: "notSent", reason: "quota" }, "No s’ha enviat el correu."],
    [{ result: "notSent", reason: "constructor" }, "No s’ha enviat el correu."],
    [{ result: "notSent" }, "No s’ha enviat el correu."],
    [{ result: "queued" }, null],
  ])("%j", (answer, text) => {
    expect(sendNowText(answer as never)).toBe(text);
  });
});

describe("notice failure texts", () => {
  it.each([
    [
      new ApiError(409, "", "NOTIFY_IN_PROGRESS"),
      "Ja s’està enviant un avís a aquest client. Torna-ho a provar d’aquí a un moment.",
    ],
    [
      new ApiError(422, "", "NO_RECIPIENTS"),
      "Aquest client no té cap persona amb un correu vàlid.",
    ],
    [
      new ApiError(422, "", "FILE_NOT_ELIGIBLE"),
      "Aquest fitxer ja s’ha avisat o està a punt de fer-ho.",
    ],
    [
      new ApiError(422, "", "toString"),
      "No s’ha pogut confirmar l’enviament. Comprova si ha arribat abans de tornar-ho a provar.",
    ],
    [
      new ApiError(500, ""),
      "No s’ha pogut confirmar l’enviament. Comprova si ha arribat abans de tornar-ho a provar.",
    ],
    [
      "network down",
      "No s’ha pogut confirmar l’enviament. Comprova si ha arribat abans de tornar-ho a provar.",
    ],
  ])("%s", (failure, text) => {
    expect(failureMessage(failure, notifyFailureWording)).toBe(text);
  });
});

describe("batches sent from this screen", () => {
  const batch = (workspaceId: string, ids: string[]): WaitingBatch => ({
    workspaceId,
    dueAt: "",
    startedAt: "",
    files: ids.map((fileId) => ({ fileId, path: `/${workspaceId}/${fileId}` })),
  });
  const sent = afterSend(null, batch("A", ["a1", "a2"]), 4);
  // Each case: the batches of an answer, and the workspaces and files the views get.
  it.each([
    [
      "the sent batch is gone, the others stay",
      [batch("A", ["a1", "a2"]), batch("B", ["b1"])],
      [["B", ["b1"]]],
    ],
    [
      "a file that joined after the send stays, alone",
      [batch("A", ["a1", "a2", "a3"])],
      [["A", ["a3"]]],
    ],
    ["nothing sent is waiting", [batch("B", ["b1"])], [["B", ["b1"]]]],
  ])("%s", (_, answer, shown) => {
    expect(
      withoutSent(answer, sent).map((b) => [
        b.workspaceId,
        b.files.map((f) => f.fileId),
      ]),
    ).toEqual(shown);
  });
  it("an answer asked after the send knows of it, and ends the memory; one asked before does not", () => {
    expect(stillSent(sent, 4)).toBe(sent);
    expect(stillSent(sent, 5)).toBeNull();
    const both = afterSend(sent, batch("B", ["b1"]), 6);
    expect([[...both.ids], both.askedBefore]).toEqual([["a1", "a2", "b1"], 6]);
  });
  it.each([
    [{ result: "sent" }, true],
    [{ result: "notSent", reason: "no_members" }, true],
    [{ result: "nothing" }, true],
    [{ result: "failed" }, false],
    [{ result: "queued" }, false],
    [null, false],
  ])("the batch left after %j: %s", (answer, left) => {
    expect(batchLeft(answer as never)).toBe(left);
  });
});

describe("the engine's conflict copies in the batches", () => {
  const COPY = "/C/a.sync-conflict-20260310-101010-ABCDEFG.pdf";
  const batch = (workspaceId: string, paths: string[]): WaitingBatch => ({
    workspaceId,
    dueAt: "",
    startedAt: "",
    files: paths.map((path) => ({ fileId: `${workspaceId}:${path}`, path })),
  });
  // Each case: the batch, and the documents the confirmation counts (what the card draws).
  it.each([
    ["two documents and a copy", ["/C/a.pdf", COPY, "/C/b.pdf"], 2],
    ["a copy alone", [COPY], 0],
    ["no copy", ["/C/a.pdf"], 1],
    ["a name that only looks alike", ["/C/a.sync-conflict.pdf"], 1],
  ])("%s: %i documents", (_, paths, count) => {
    expect(documentCount(batch("w", paths))).toBe(count);
  });

  it.each([
    ["every workspace", undefined, ["w:" + COPY, "v:" + COPY]],
    ["one workspace", "v", ["v:" + COPY]],
    ["a workspace without copies", "x", []],
  ])("the copies of %s, each once", (_, workspaceId, ids) => {
    const batches = [
      batch("w", ["/C/a.pdf", COPY]),
      batch("v", [COPY]),
      batch("w", [COPY]),
      batch("x", ["/C/b.pdf"]),
    ];
    expect(conflictCopiesOf(batches, workspaceId).map((c) => c.fileId)).toEqual(
      ids,
    );
  });

  // Steps of the background exclusion, each: the instant, what happens, the copies asked for then.
  const withCopy = [batch("w", ["/C/a.pdf", COPY])];
  const without = [batch("w", ["/C/a.pdf"])];
  const copy = { workspaceId: "w", fileId: "w:" + COPY };
  type Step = [number, "seen" | "ended", WaitingBatch[] | null, string[]];
  it.each<[string, Step[]]>([
    [
      "asked once while its request runs, again 30 s after it failed",
      [
        [0, "seen", withCopy, ["w:" + COPY]],
        [1_500, "seen", withCopy, []],
        [3_000, "ended", null, []],
        [4_500, "seen", withCopy, []],
        [32_999, "seen", withCopy, []],
        [33_000, "seen", withCopy, ["w:" + COPY]],
      ],
    ],
    [
      "an answer asked before the exclusion still holds it: not asked again at once",
      [
        [0, "seen", withCopy, ["w:" + COPY]],
        [500, "ended", null, []],
        [1_000, "seen", withCopy, []],
        [2_000, "seen", without, []],
      ],
    ],
    [
      "a copy that left and comes back is asked for again",
      [
        [0, "seen", withCopy, ["w:" + COPY]],
        [500, "ended", null, []],
        [1_000, "seen", without, []],
        [2_000, "seen", withCopy, ["w:" + COPY]],
      ],
    ],
    [
      "a copy that left while its request ran is not asked for again when that request ends",
      [
        [0, "seen", withCopy, ["w:" + COPY]],
        [1_000, "seen", without, []],
        [1_500, "seen", withCopy, []],
        [2_000, "ended", null, []],
        [3_000, "seen", withCopy, []],
      ],
    ],
  ])("%s", (_, steps) => {
    let book: ExclusionBook = new Map();
    for (const [now, what, batches, asked] of steps) {
      if (what === "ended") {
        book = exclusionEnded(book, copy, now);
        continue;
      }
      const next = exclusionsDue(book, batches!, now);
      book = next.book;
      expect(
        next.due.map((c) => c.fileId),
        `at ${now}`,
      ).toEqual(asked);
    }
  });
});
