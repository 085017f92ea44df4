import { afterEach, describe, expect, it } from "vitest";
import type { SyncOverview } from "../../sync/overview";
import type { FolderEntry } from "../../status/folderEntry";
import { activeClientPath, clientFolders } from "./clientFilter";
import { describeSyncState, syncHintChangesAt } from "./describeSyncState";
import { readStoredView, VIEW_KEY } from "./mainView";

const NOW = Date.parse("2026-03-10T12:00:00Z");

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

  it("puts names equal at base strength in code point order, as the listing does, and lists nothing before the first answer", () => {
    expect(
      names(
        clientFolders([entry("àvila"), entry("Avila"), entry("AVILA")], ""),
      ),
    ).toEqual(["AVILA", "Avila", "àvila"]);
    expect(clientFolders(null, "")).toEqual([]);
  });

  it("reads numbers in names by their value", () => {
    expect(
      names(clientFolders([entry("Obra-10"), entry("Obra-2")], "")),
    ).toEqual(["Obra-2", "Obra-10"]);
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
  const MOVED = "/media/disc/EMPRESES";
  it.each([
    ["ignores", {}, "Revisa els fitxers a ignorar a Configuració."],
    ["folderMissing", {}, "No es troba la carpeta d’empreses."],
    [
      "folderMissing",
      { movedTo: MOVED },
      `No es troba la carpeta d’empreses. Els fitxers són a ${MOVED}.`,
    ],
    // Nothing known missing (an older native side sends no count).
    [
      "markerMissing",
      {},
      "Falta la carpeta oculta .stfolder de la carpeta d’empreses.",
    ],
    [
      "markerMissing",
      { missing: 0, movedTo: MOVED },
      "Falta la carpeta oculta .stfolder de la carpeta d’empreses.",
    ],
    [
      "markerMissing",
      { missing: 1, movedTo: null },
      "Falta 1 fitxer a la carpeta d’empreses. Quan hi torni a ser, la sincronització continuarà.",
    ],
    [
      "markerMissing",
      { missing: 12_345 },
      "Falten 12.345 fitxers a la carpeta d’empreses. Quan hi tornin a ser, la sincronització continuarà.",
    ],
    [
      "markerMissing",
      { missing: 1, movedTo: MOVED },
      `Falta 1 fitxer a la carpeta d’empreses: és a ${MOVED}. Quan hi torni a ser, la sincronització continuarà.`,
    ],
    [
      "markerMissing",
      { missing: 213, movedTo: "/a/{n}" },
      "Falten 213 fitxers a la carpeta d’empreses: són a /a/{n}. Quan hi tornin a ser, la sincronització continuarà.",
    ],
    [
      "folderReplaced",
      { missing: 4 },
      "Al lloc de la carpeta d’empreses hi ha una altra carpeta, sense 4 dels seus fitxers. S’ha aturat perquè no s’esborrin a l’oficina.",
    ],
    ["diskFull", {}, "No queda espai al disc: allibera’n una mica."],
    ["other", {}, "El motor de sincronització l’ha aturada."],
    ["unknown", { missing: 3 }, "El motor de sincronització l’ha aturada."],
  ] as const)(
    "a folder the engine stopped (%s %j) says so and why",
    (stopped, extra, hint) => {
      const given = overview("problems", {
        problems: 1,
        stopped: stopped as SyncOverview["stopped"],
        ...extra,
      });
      expect(describeSyncState(given, NOW)).toEqual({
        icon: "warning",
        tone: "danger",
        word: "Carpeta aturada",
        hint,
      });
    },
  );
});

// The footer reads the clock again only at these instants: each must be the first at which the description
// reads differently, or the footer would show a stale minute (too late) or wake for nothing (too early).
describe("syncHintChangesAt", () => {
  it.each([
    ["checked now", NOW, NOW + 60_000],
    ["checked 59.999 s ago", NOW - 59_999, NOW + 1],
    ["checked a minute ago", NOW - 60_000, NOW + 60_000],
    ["checked 90 s ago", NOW - 90_000, NOW + 30_000],
    ["checked by a clock ahead (set back since)", NOW + 600_000, NOW + 660_000],
  ])("up to date, %s", (_, checkedAt, at) => {
    const given = overview("upToDate", { checkedAt });
    expect(syncHintChangesAt(given, NOW)).toBe(at);
    const { hint } = describeSyncState(given, NOW);
    expect(describeSyncState(given, at - 1).hint).toBe(hint);
    expect(describeSyncState(given, at).hint).not.toBe(hint);
  });
  it.each(["starting", "syncing", "paused", "offline", "problems"] as const)(
    "%s never changes by time",
    (state) =>
      expect(
        syncHintChangesAt(overview(state, { checkedAt: NOW - 90_000 }), NOW),
      ).toBe(Infinity),
  );
  it("no overview never changes by time", () =>
    expect(syncHintChangesAt(null, NOW)).toBe(Infinity));
});
