import { afterEach, describe, expect, it } from "vitest";
import { ApiError } from "../../service/errors";
import { failureMessage } from "../../service/failureMessage";
import type { WaitingBatch } from "../../service/records";
import type { SyncOverview } from "../../sync/overview";
import type { FolderEntry } from "../../status/folderEntry";
import { activeClientPath, clientFolders } from "./clientFilter";
import { describeSyncState } from "./describeSyncState";
import { readStoredView, VIEW_KEY } from "./mainView";
import { notifyFailureWording } from "./notifyFailureWording";
import { sendNowText } from "./sendNowText";
import { afterSend, batchLeft, stillSent, withoutSent } from "./sentBatches";
import { periodChangesAt, waitingPeriod } from "./waitingPeriod";

const NOW = Date.parse("2026-03-10T12:00:00Z");

describe("stored view", () => {
  afterEach(() => localStorage.clear());
  it.each([
    [null, { kind: "recents" }],
    ["{not json", { kind: "recents" }],
    ['{"kind":"folder"}', { kind: "recents" }],
    ['{"kind":"folder","path":3}', { kind: "recents" }],
    ['{"kind":"inbox"}', { kind: "recents" }],
    ['["settings"]', { kind: "recents" }],
    ['{"kind":"settings"}', { kind: "settings" }],
    [
      '{"kind":"folder","path":"/Client A/2024"}',
      { kind: "folder", path: "/Client A/2024" },
    ],
  ])("%s", (stored, expected) => {
    if (stored !== null) localStorage.setItem(VIEW_KEY, stored);
    expect(readStoredView()).toEqual(expected);
  });
});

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

describe("client list", () => {
  const entry = (name: string, isDir = true): FolderEntry => ({
    name,
    path: `/${name}`,
    isDir,
    size: 0,
    modifiedMs: 0,
    incoming: false,
    local: { kind: "synced" },
  });
  const names = (list: FolderEntry[]) => list.map((e) => e.name);
  const root = [
    "Col·legi",
    "avila",
    "Àvila 2024",
    "García",
    "Garçía",
    "notes.pdf",
    "Zeta",
  ].map((n) => entry(n, n !== "notes.pdf"));

  it.each([
    ["", ["avila", "Àvila 2024", "Col·legi", "García", "Garçía", "Zeta"]],
    ["   ", ["avila", "Àvila 2024", "Col·legi", "García", "Garçía", "Zeta"]],
    ["ÀVILA", ["avila", "Àvila 2024"]],
    ["garcia", ["García", "Garçía"]],
    ["l.l", []],
    ["l·l", ["Col·legi"]],
    [" zeta ", ["Zeta"]],
    ["notes", []],
  ])("filter %j", (filter, expected) => {
    expect(names(clientFolders(root, filter))).toEqual(expected);
  });

  it("keeps the listing's order among names equal at base strength, and lists nothing before the first answer", () => {
    expect(
      names(
        clientFolders([entry("Avila"), entry("àvila"), entry("AVILA")], ""),
      ),
    ).toEqual(["Avila", "àvila", "AVILA"]);
    expect(clientFolders(null, "")).toEqual([]);
  });

  it.each([
    [{ kind: "folder", path: "/Client A/2024" }, "/Client A"],
    [{ kind: "folder", path: "/" }, null],
    [{ kind: "recents" }, null],
  ])("active client of %j", (view, active) => {
    expect(activeClientPath(view)).toBe(active);
  });
});

describe("describeSyncState", () => {
  const overview = (
    state: SyncOverview["state"],
    extra: Partial<SyncOverview> = {},
  ): SyncOverview => ({
    state,
    toDownload: 0,
    toUpload: 0,
    problems: 0,
    currentFile: null,
    folderPath: "/x",
    folderId: "f",
    checkedAt: NOW,
    stopped: null,
    ...extra,
  });
  it.each([
    ["none", null, ["clock", "neutral", "Iniciant…", ""]],
    ["starting", overview("starting"), ["clock", "neutral", "Iniciant…", ""]],
    [
      "notSetUp",
      overview("notSetUp"),
      ["clock", "neutral", "Pendent de configurar", ""],
    ],
    [
      "paused",
      overview("paused"),
      [
        "pauseCircle",
        "neutral",
        "En pausa",
        "Els fitxers no es mouen fins que la reprenguis.",
      ],
    ],
    [
      "connecting",
      overview("connecting"),
      ["spinner", "neutral", "Connectant…", ""],
    ],
    [
      "offline",
      overview("offline"),
      [
        "offline",
        "warning",
        "Sense connexió",
        "Els canvis s’enviaran quan tornis a tenir connexió.",
      ],
    ],
    [
      "one problem",
      overview("problems", { problems: 1 }),
      [
        "warning",
        "danger",
        "1 fitxer amb problemes",
        "Revisa’ls a la carpeta.",
      ],
    ],
    [
      "1500 problems",
      overview("problems", { problems: 1500 }),
      [
        "warning",
        "danger",
        "1.500 fitxers amb problemes",
        "Revisa’ls a la carpeta.",
      ],
    ],
    [
      "syncing, nothing counted",
      overview("syncing"),
      ["spinner", "progress", "Sincronitzant", ""],
    ],
    [
      "syncing one",
      overview("syncing", { toUpload: 1 }),
      ["spinner", "progress", "Sincronitzant", "Falta 1 fitxer"],
    ],
    [
      "syncing 3",
      overview("syncing", { toDownload: 2, toUpload: 1 }),
      ["spinner", "progress", "Sincronitzant", "Falten 3 fitxers"],
    ],
    [
      "checked 59.999 s ago",
      overview("upToDate", { checkedAt: NOW - 59_999 }),
      ["checkCircle", "brand", "Tot al dia", "Comprovat ara mateix"],
    ],
    [
      "checked 60 s ago",
      overview("upToDate", { checkedAt: NOW - 60_000 }),
      ["checkCircle", "brand", "Tot al dia", "Comprovat fa 1 min"],
    ],
    [
      "checked 1500 min ago",
      overview("upToDate", { checkedAt: NOW - 90_000_000 }),
      ["checkCircle", "brand", "Tot al dia", "Comprovat fa 1500 min"],
    ],
    [
      "clock set back",
      overview("upToDate", { checkedAt: NOW + 600_000 }),
      ["checkCircle", "brand", "Tot al dia", "Comprovat ara mateix"],
    ],
  ] as const)("%s", (_name, given, [icon, tone, word, hint]) => {
    expect(describeSyncState(given, NOW)).toEqual({ icon, tone, word, hint });
  });
  it.each([
    ["ignores", "Revisa els fitxers a ignorar a Configuració."],
    ["folderMissing", "No es troba la carpeta d’empreses."],
    ["markerMissing", "Falta la carpeta oculta .stfolder: torna-la a crear."],
    ["diskFull", "No queda espai al disc: allibera’n una mica."],
    ["other", "El motor de sincronització l’ha aturada."],
    ["unknown", "El motor de sincronització l’ha aturada."],
  ])("a folder the engine stopped (%s) says so and why", (stopped, hint) => {
    const given = overview("problems", {
      problems: 1,
      stopped: stopped as SyncOverview["stopped"],
    });
    expect(describeSyncState(given, NOW)).toEqual({
      icon: "warning",
      tone: "danger",
      word: "Carpeta aturada",
      hint,
      wrapHint: true,
    });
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
    ["the sent batch is gone, the others stay", [batch("A", ["a1", "a2"]), batch("B", ["b1"])], [["B", ["b1"]]]],
    ["a file that joined after the send stays, alone", [batch("A", ["a1", "a2", "a3"])], [["A", ["a3"]]]],
    ["nothing sent is waiting", [batch("B", ["b1"])], [["B", ["b1"]]]],
  ])("%s", (_, answer, shown) => {
    expect(withoutSent(answer, sent).map((b) => [b.workspaceId, b.files.map((f) => f.fileId)])).toEqual(shown);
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
