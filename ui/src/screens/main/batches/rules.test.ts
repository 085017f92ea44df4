import { describe, expect, it } from "vitest";
import { ApiError } from "../../../service/errors";
import { failureMessage } from "../../../service/failureMessage";
import type { WaitingBatch } from "../../../service/records";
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
