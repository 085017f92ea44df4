import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createFakeBridge } from "../../../testing/fakeBridge";

const bridge = vi.hoisted(() => ({ current: null as never as ReturnType<typeof createFakeBridge> }));
vi.mock("../../../shell/bridge", () => ({
  invoke: (...a: unknown[]) => (bridge.current.invoke as (...x: unknown[]) => unknown)(...a),
  // Not the application's window: the folder listing comes from the plain command.
  inNativeWindow: () => false,
  listen: (...a: unknown[]) => (bridge.current.listen as (...x: unknown[]) => unknown)(...a),
}));
const service = vi.hoisted(() => ({ getSyncStatus: vi.fn(), listFileEvents: vi.fn() }));
vi.mock("../../../service/endpoints", () => service);

import { act, Profiler, useState } from "react";
import type { FolderEntry } from "../../../status/folderEntry";
import { markRecent, resetMarks } from "../../../status/marks";
import { setPageShown } from "../../../testing/pageShown";
import { cleanup, click, press, render, settle } from "../../../testing/render";
import { AdvancedSettings } from "./AdvancedSettings";
import { FileRow } from "../rows/FileRow";
import { FolderView } from "./FolderView";
import { ActivityView } from "./ActivityView";
import { WaitingBatchCard } from "../batches/WaitingBatchCard";
import type { WaitingBatch } from "../../../service/records";
import type { CardRows } from "../batches/batchState";
import { SessionExpiredError } from "../../../service/errors";
import { CommandFailure } from "../../../shell/commandFailure";

let commands: Record<string, (args: Record<string, unknown>) => unknown>;
beforeEach(() => {
  resetMarks();
  bridge.current = createFakeBridge();
  commands = {};
  bridge.current.invoke.mockImplementation(async (name: string, args?: unknown) => {
    const command = commands[name];
    return command ? command((args ?? {}) as Record<string, unknown>) : null;
  });
  service.getSyncStatus.mockResolvedValue(new Map());
});
afterEach(cleanup);

const calls = (name: string) => bridge.current.invoke.mock.calls.filter((c) => c[0] === name);
const button = (label: string) =>
  [...document.querySelectorAll("button")].find(
    (b) => b.textContent === label || b.getAttribute("aria-label") === label,
  ) ?? null;
const dbl = (el: Element) => act(() => void el.dispatchEvent(new MouseEvent("dblclick", { bubbles: true })));

describe("file row", () => {
  it.each([
    ["a sent file", { key: "sent", tone: "info", canNotify: false }, "Factura.pdf, Enviat", true],
    ["a synced file: its word but no badge", { key: "synced", tone: "neutral", canNotify: false }, "Factura.pdf, Al dia", false],
    ["no status: the name alone", null, "Factura.pdf", false],
  ] as const)("labels %s", (_, status, label, badge) => {
    render(<FileRow id="r" name="Factura.pdf" status={status} onOpen={() => {}} />);
    const row = document.getElementById("r")!;
    expect(row.getAttribute("aria-label")).toBe(label);
    expect(row.querySelector("[role=img]") !== null).toBe(badge);
  });

  it("an inert row opens on nothing and offers only exclude; a gone row is struck through", () => {
    const open = vi.fn();
    render(
      <FileRow id="r" name="a.pdf" inert gone onOpen={open} onReveal={() => {}} onDelete={() => {}} onExclude={() => {}} />,
    );
    const row = document.getElementById("r")!;
    dbl(row);
    press("Enter", row);
    expect(open).not.toHaveBeenCalled();
    expect([...row.querySelectorAll(".row-action")].map((b) => b.getAttribute("aria-label"))).toEqual([
      "Treu de l’enviament",
    ]);
    expect(row.querySelector(".row-gone")).not.toBeNull();
  });

  it("a button click does not select the row; Enter and double click open", () => {
    const select = vi.fn();
    const open = vi.fn();
    const notify = vi.fn();
    render(<FileRow id="r" name="a.pdf" onSelect={select} onOpen={open} onNotify={notify} />);
    click(button("Avisa el client"));
    expect([notify.mock.calls.length, select.mock.calls.length]).toEqual([1, 0]);
    const row = document.getElementById("r")!;
    press("Enter", row);
    dbl(row);
    expect(open).toHaveBeenCalledTimes(2);
  });
});

const entry = (path: string, over: Partial<FolderEntry> = {}): FolderEntry => ({
  name: path.slice(path.lastIndexOf("/") + 1),
  path,
  isDir: false,
  size: 10,
  modifiedMs: 0,
  incoming: false,
  local: { kind: "synced" },
  ...over,
});

function folderProps(path: string, over: Record<string, unknown> = {}) {
  return {
    path,
    rootLabel: "EMPRESES",
    syncPaused: false,
    visible: true,
    clientMailEnabled: true,
    waiting: [],
    sendingWorkspace: null,
    onNavigate: vi.fn(),
    onSessionExpired: vi.fn(),
    onMessage: vi.fn(),
    onNotify: vi.fn(),
    onSendNow: vi.fn(),
    onPause: vi.fn(),
    onExclude: vi.fn(),
    onArrivals: vi.fn(),
    onDelete: vi.fn(),
    onMove: vi.fn(),
    ...over,
  };
}
function folder(path: string, over: Record<string, unknown> = {}) {
  const props = folderProps(path, over);
  render(<FolderView {...props} />);
  return props;
}
const list = () => document.querySelector<HTMLElement>("[role=listbox]")!;
// A file the service filed under a client's workspace long ago: the folder is a client's.
const clientRecordOfA = new Map([["/C/a.pdf", { fileId: "A", workspaceId: "w", notification: { state: "notified" } }]]);

describe("folder view", () => {
  it("draws only the rows in view of a long folder, and the keys reach every row", async () => {
    const many = Array.from({ length: 2000 }, (_, i) => entry(`/C/f${String(i).padStart(4, "0")}.pdf`));
    commands.list_folder = () => many;
    const props = folder("/C");
    await settle();
    expect(document.querySelectorAll(".file-row").length).toBeLessThan(100);
    expect(service.getSyncStatus.mock.calls[0][0]).toHaveLength(500);
    act(() => list().focus());
    press("Control", list());
    act(() => void list().dispatchEvent(new KeyboardEvent("keydown", { key: "a", ctrlKey: true, bubbles: true })));
    expect(document.querySelector(".selection-count")?.textContent).toBe("2.000 fitxers seleccionats");
    press("Delete", list());
    expect(props.onDelete.mock.calls[0][0].paths).toHaveLength(2000);
    press("Escape", list());
    press("ArrowUp", list());
    expect(list().getAttribute("aria-activedescendant")).toBe("entry-%2FC%2Ff1999.pdf");
    expect(document.getElementById("entry-%2FC%2Ff1999.pdf")?.getAttribute("aria-selected")).toBe("true");
  });

  it("a status record that comes after the rows are drawn replaces the row's status", async () => {
    let answer: (m: Map<string, unknown>) => void = () => {};
    service.getSyncStatus.mockReturnValue(new Promise((resolve) => (answer = resolve)));
    commands.list_folder = () => [entry("/C/a.pdf")];
    folder("/C");
    await settle();
    const label = () => document.getElementById("entry-%2FC%2Fa.pdf")?.getAttribute("aria-label");
    expect(label()).toBe("a.pdf, Al dia");
    await act(async () => answer(new Map([["/C/a.pdf", { workspaceId: "w", fileId: "1", notification: { state: "notified" } }]])));
    expect(label()).toBe("a.pdf, Enviat");
  });

  it("Enter on a focused row opens it once; Backspace goes up; folders open by navigation", async () => {
    commands.list_folder = () => [entry("/C/Sub", { isDir: true }), entry("/C/a.pdf")];
    const props = folder("/C");
    await settle();
    const row = document.getElementById("entry-%2FC%2Fa.pdf")!;
    click(row);
    act(() => row.focus());
    press("Enter", row);
    expect(calls("open_synced_file")).toEqual([["open_synced_file", { path: "/C/a.pdf" }]]);
    press("ArrowUp", list());
    press("Enter", list());
    expect(props.onNavigate).toHaveBeenLastCalledWith("/C/Sub");
    press("Backspace", list());
    expect(props.onNavigate).toHaveBeenLastCalledWith("/");
  });

  it("selecting two files and a folder counts the files; delete and move act on them only", async () => {
    commands.list_folder = () => [entry("/C/Sub", { isDir: true }), entry("/C/a.pdf"), entry("/C/b.pdf")];
    const props = folder("/C");
    await settle();
    click(document.getElementById("entry-%2FC%2FSub"));
    expect(document.querySelector(".selection-bar")).toBeNull();
    act(() =>
      void document
        .getElementById("entry-%2FC%2Fb.pdf")!
        .dispatchEvent(new MouseEvent("click", { bubbles: true, shiftKey: true })),
    );
    expect(document.querySelector(".selection-count")?.textContent).toBe("2 fitxers seleccionats");
    click(button("Mou a…"));
    expect(props.onMove.mock.calls[0][0]).toEqual({ paths: ["/C/a.pdf", "/C/b.pdf"] });
  });

  const waitingFor = (paths: string[], over: Partial<WaitingBatch> = {}): WaitingBatch[] => [
    { workspaceId: "w", startedAt: "2026-01-01T00:00:00Z", dueAt: "2099-01-01T00:00:00Z", files: paths.map((path, i) => ({ fileId: `id${i}`, path })), ...over },
  ];
  const cardNames = () => [...document.querySelectorAll(".batch-card .row-name")].map((n) => n.textContent);
  const cardNotes = () => [...document.querySelectorAll(".batch-more")].map((n) => n.textContent);
  // Each case: the batch's times and whether a send-now of it runs; then the sixth row's badge and actions.
  it.each([
    ["counting down", {}, null, "S’enviarà aviat", ["Obre", "Mostra a la carpeta", "Treu de l’enviament", "Elimina"]],
    ["being sent", {}, "w", "Enviant-se", ["Obre", "Mostra a la carpeta"]],
    ["past its due time", { dueAt: "2026-01-02T00:00:00Z" }, null, "Enviant-se", ["Obre", "Mostra a la carpeta"]],
  ] as const)("a six-file batch %s: the card draws five, the sixth stays a row with the batch's badge and actions, selectable", async (_, times, sendingWorkspace, badge, actions) => {
    const six = ["a", "b", "c", "d", "e", "f"].map((n) => `/C/Sub/${n}.pdf`);
    commands.list_folder = () => six.map((p) => entry(p));
    const props = folder("/C/Sub", { waiting: waitingFor(six, times), sendingWorkspace });
    await settle();
    expect(cardNames()).toEqual(["a.pdf", "b.pdf", "c.pdf", "d.pdf", "e.pdf"]);
    expect(cardNotes()).toEqual(["I 1 fitxer més, a la llista de sota"]);
    const sixth = document.getElementById("entry-%2FC%2FSub%2Ff.pdf")!;
    expect(sixth.getAttribute("aria-label")).toBe(`f.pdf, ${badge}`);
    act(() => list().focus());
    act(() => void list().dispatchEvent(new KeyboardEvent("keydown", { key: "a", ctrlKey: true, bubbles: true })));
    expect(document.querySelector(".selection-count")?.textContent).toBe("1 fitxer seleccionat");
    act(() => void sixth.dispatchEvent(new MouseEvent("mouseover", { bubbles: true })));
    expect([...sixth.querySelectorAll(".row-action")].map((b) => b.getAttribute("aria-label"))).toEqual(actions);
    const exclude = sixth.querySelector("[aria-label='Treu de l’enviament']");
    if (exclude) click(exclude);
    expect(props.onExclude.mock.calls.map((c) => c[1])).toEqual(exclude ? ["id5"] : []);
  });
  it.each([
    ["its files lie in a sub-folder", "/C", [entry("/C/Sub", { isDir: true })], ["/C/Sub/x.pdf"], [], ["1 fitxer a «Sub»"], "/C/Sub"],
    ["below it, its files in the client's folder", "/C/Sub", [entry("/C/Sub/own.pdf")], ["/C/a.pdf", "/C/b.pdf"], [], ["2 fitxers a «C»"], "/C"],
    ["one here, one elsewhere", "/C/Sub", [entry("/C/Sub/x.pdf")], ["/C/Sub/x.pdf", "/C/a.pdf"], ["x.pdf"], ["1 fitxer a «C»"], "/C"],
    ["nothing is listed, its files in the client's folder", "/C/Buida", [], ["/C/a.pdf"], [], ["1 fitxer a «C»"], "/C"],
  ])("the client's card stands in a folder where %s", async (_, path, listing, batched, drawn, notes, to) => {
    commands.list_folder = () => listing;
    const props = folder(path, { waiting: waitingFor(batched) });
    await settle();
    expect(document.querySelector(".batch-card .batch-title")?.textContent).toBe("Per enviar al client");
    // The card tells where the files are: the folder is not told as empty under it.
    expect(document.querySelector(".empty-state")).toBeNull();
    expect([button("Pausa") !== null, button("Envia ara") !== null]).toEqual([true, true]);
    expect([cardNames(), cardNotes()]).toEqual([drawn, notes]);
    // The note opens the folder where the others lie.
    click(document.querySelector(".batch-more-link"));
    expect(props.onNavigate).toHaveBeenLastCalledWith(to);
  });

  it("in a waiting client folder a conflict copy stays a row with its own badge, and a file that cannot be written shows its problem in the card", async () => {
    const copy = "/C/a.sync-conflict-20260310-101010-ABCDEFG.pdf";
    commands.list_folder = () => [
      entry("/C/a.pdf"),
      entry(copy, { local: { kind: "conflict" } }),
      entry("/C/b.pdf", { local: { kind: "error", reason: "permission" } }),
    ];
    const props = folder("/C", { waiting: waitingFor(["/C/a.pdf", copy, "/C/b.pdf"]) });
    await settle();
    const label = (id: string) => document.getElementById(id)?.getAttribute("aria-label");
    expect(cardNames()).toEqual(["a.pdf", "b.pdf"]);
    expect([label("waiting-id0"), label("waiting-id2")]).toEqual(["a.pdf, S’enviarà aviat", "b.pdf, No s’ha pogut sincronitzar"]);
    const row = document.getElementById("entry-" + encodeURIComponent(copy))!;
    expect(row.getAttribute("aria-label")).toBe("a.sync-conflict-20260310-101010-ABCDEFG.pdf, Hi ha dues versions");
    // It can still be taken out of the notice.
    act(() => void row.dispatchEvent(new MouseEvent("mouseover", { bubbles: true })));
    click(row.querySelector("[aria-label='Treu de l’enviament']"));
    expect(props.onExclude.mock.calls.map((c) => c[1])).toEqual(["id1"]);
  });
  it("two batches of one client in one folder: a card each, each with its own countdown, its own heading and its own files", async () => {
    vi.useFakeTimers({ now: Date.parse("2026-01-01T10:00:00Z"), toFake: ["Date"] });
    try {
      commands.list_folder = () => [entry("/C/a.pdf"), entry("/C/b.pdf"), entry("/C/c.pdf")];
      const later = { workspaceId: "w", startedAt: "2026-01-01T09:55:00Z", dueAt: "2026-01-01T10:05:00Z", files: [{ fileId: "a", path: "/C/a.pdf" }] };
      const sooner = { ...later, dueAt: "2026-01-01T10:01:30Z", files: [{ fileId: "b", path: "/C/b.pdf" }] };
      const props = folder("/C", { waiting: [later, sooner] });
      await settle();
      const cards = [...document.querySelectorAll(".batch-card")];
      expect(cards.map((c) => c.querySelector(".batch-status")?.textContent)).toEqual(["S’enviarà d’aquí a 5:00", "S’enviarà d’aquí a 1:30"]);
      expect(cards.map((c) => c.getAttribute("aria-labelledby"))).toEqual(["waiting-w", "waiting-w-2"]);
      expect(cards.map((c) => [...c.querySelectorAll(".row-name")].map((n) => n.textContent))).toEqual([["a.pdf"], ["b.pdf"]]);
      click([...cards[1].querySelectorAll("button")].find((b) => b.textContent === "Pausa")!);
      expect(props.onPause).toHaveBeenLastCalledWith(sooner);
    } finally {
      vi.useRealTimers();
    }
  });

  it("an answer for a folder that is no longer shown is dropped", async () => {
    const answers: Record<string, (list: FolderEntry[]) => void> = {};
    commands.list_folder = ({ path }) => new Promise((resolve) => (answers[path as string] = resolve));
    const props = folder("/A");
    cleanup();
    const { rerender } = render(<FolderView {...props} path="/A" />);
    await settle();
    rerender(<FolderView {...props} path="/B" />);
    await settle();
    answers["/A"]([entry("/A/late.pdf")]);
    await settle();
    expect(document.getElementById("entry-%2FA%2Flate.pdf")).toBeNull();
    answers["/B"]([entry("/B/b.pdf")]);
    await settle();
    expect(document.getElementById("entry-%2FB%2Fb.pdf")).not.toBeNull();
  });

  it("a reload with the same answers draws nothing, yet time alone still ends an arrival", async () => {
    vi.useFakeTimers();
    try {
      // Midday: the new day's redraw stays out of the count.
      vi.setSystemTime(new Date(2026, 2, 10, 12, 0, 0));
      let names = ["a.pdf"];
      commands.list_folder = () => names.map((n) => entry(`/C/${n}`));
      service.getSyncStatus.mockResolvedValue(clientRecordOfA);
      let commits = 0;
      const props = folder("/C");
      cleanup();
      render(
        <Profiler id="folder" onRender={() => commits++}>
          <FolderView {...props} />
        </Profiler>,
      );
      await settle();
      // A file that shows up after the first listing arrives; the view follows it every 1.5 s.
      names = ["a.pdf", "b.pdf"];
      await act(async () => vi.advanceTimersByTime(30_000));
      await settle();
      expect(props.onArrivals).toHaveBeenLastCalledWith(1);
      await act(async () => vi.advanceTimersByTime(96_000));
      await settle();
      expect(props.onArrivals).toHaveBeenLastCalledWith(0);
      const listings = calls("list_folder").length;
      const drawn = commits;
      await act(async () => vi.advanceTimersByTime(90_000));
      await settle();
      expect(calls("list_folder").length).toBe(listings + 3);
      expect(commits).toBe(drawn);
    } finally {
      vi.useRealTimers();
    }
  });

  it("time alone ends an arrival at its 90 s, also while the listing fails", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    try {
      let names = ["a.pdf"];
      let failing = false;
      commands.list_folder = () => (failing ? Promise.reject(new CommandFailure("No s’ha pogut llegir la carpeta")) : names.map((n) => entry(`/C/${n}`)));
      service.getSyncStatus.mockResolvedValue(clientRecordOfA);
      const props = folder("/C");
      await settle();
      names = ["a.pdf", "b.pdf"];
      await act(async () => vi.advanceTimersByTime(30_000));
      await settle();
      expect(props.onArrivals).toHaveBeenLastCalledWith(1);
      expect(document.querySelector(".batch-status")?.textContent).toBe("Preparant l’enviament…");
      failing = true;
      await act(async () => vi.advanceTimersByTime(89_000));
      await settle();
      expect(document.querySelector(".batch-card")).not.toBeNull();
      await act(async () => vi.advanceTimersByTime(1_100));
      await settle();
      expect(props.onArrivals).toHaveBeenLastCalledWith(0);
      expect(document.querySelector(".batch-card")).toBeNull();
      expect(document.getElementById("entry-%2FC%2Fb.pdf")).not.toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });

  it("with the same answers, a notice sent 2 minutes ago keeps a 3 s period only up to its 3 minutes", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    try {
      vi.setSystemTime(new Date(2026, 2, 10, 12, 0, 0));
      const sent = new Date(Date.now() - 120_000).toISOString();
      commands.list_folder = () => [entry("/C/a.pdf")];
      service.getSyncStatus.mockImplementation(
        async () => new Map([["/C/a.pdf", { fileId: "1", workspaceId: "w", emails: [{ statuses: [{ key: "sent", timestamp: sent }] }] }]]),
      );
      folder("/C");
      await settle();
      const listed = () => calls("list_folder").length;
      const before = listed();
      await act(async () => vi.advanceTimersByTime(30_000));
      await settle();
      expect(listed() - before).toBeGreaterThanOrEqual(9);
      // The notice turns 3 minutes old 60 s in; from then on the folder is listed every 30 s.
      await act(async () => vi.advanceTimersByTime(31_000));
      await settle();
      const after = listed();
      await act(async () => vi.advanceTimersByTime(59_000));
      await settle();
      expect(listed() - after).toBe(1);
    } finally {
      vi.useRealTimers();
    }
  });

  it("a folder opened from the list hands the keys to the new list: Backspace goes up at once", async () => {
    commands.list_folder = ({ path }) => (path === "/C" ? [entry("/C/Sub", { isDir: true })] : [entry("/C/Sub/a.pdf")]);
    const seen: string[] = [];
    function Shown() {
      const [path, setPath] = useState("/C");
      const props = { ...folderProps(path), onNavigate: (p: string) => (seen.push(p), setPath(p)) };
      return <FolderView key={path} {...props} />;
    }
    render(<Shown />);
    await settle();
    const sub = document.getElementById("entry-%2FC%2FSub")!;
    act(() => void sub.dispatchEvent(new MouseEvent("mousedown", { bubbles: true, button: 0 })));
    act(() => void window.dispatchEvent(new MouseEvent("mouseup", { bubbles: true, button: 0 })));
    dbl(sub);
    await settle();
    expect(document.querySelector(".crumb-current")?.textContent).toBe("Sub");
    expect(document.activeElement).toBe(list());
    press("Backspace", document.activeElement!);
    expect(seen).toEqual(["/C/Sub", "/C"]);
  });

  it("a drop imports into the folder and says how many were copied", async () => {
    commands.list_folder = () => [];
    commands.import_files = () => ["a.pdf", "b.pdf"];
    const props = folder("/C/Sub");
    await settle();
    act(() => bridge.current.emit("drag:enter", { paths: ["/tmp/a.pdf"] }));
    expect(document.querySelector(".drop-target")?.textContent).toBe("Deixa anar per copiar-ho a «Sub»");
    act(() => bridge.current.emit("drag:drop", { paths: ["/tmp/a.pdf", "/tmp/b.pdf"] }));
    await settle();
    expect(calls("import_files")).toEqual([["import_files", { into: "/C/Sub", sources: ["/tmp/a.pdf", "/tmp/b.pdf"] }]]);
    expect(props.onMessage).toHaveBeenCalledWith("2 fitxers copiats a «Sub».");
    expect(document.querySelector(".drop-target")).toBeNull();
  });
});

describe("waiting card", () => {
  const now = new Date(2026, 2, 10, 10, 0, 0).getTime();
  const at = (msFromNow: number) => new Date(now + msFromNow).toISOString();
  const cardElement = (batch: WaitingBatch, sending = false, rows?: CardRows) => (
    <WaitingBatchCard
      batch={batch}
      rows={
        rows ?? {
          rows: [
            ...batch.files.map((file) => ({ path: file.path, file })),
            { path: "/Acme/nou.pdf", arrival: { key: "scheduled", tone: "info", canNotify: false } as const },
          ],
          more: 0,
        }
      }
      sending={sending}
      onSendNow={vi.fn()}
      onPause={vi.fn()}
      onExclude={vi.fn()}
      onDelete={vi.fn()}
      onMessage={vi.fn()}
      timeOf={() => ""}
      onOpenFolder={vi.fn()}
    />
  );
  const card = (batch: WaitingBatch, sending = false, rows?: CardRows) =>
    render(cardElement(batch, sending, rows));
  const actionsOf = (id: string) =>
    [...document.getElementById(id)!.querySelectorAll(".row-action")].map((b) => b.getAttribute("aria-label"));
  const files = [{ fileId: "f1", path: "/Acme/a.pdf" }];
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(now);
  });
  afterEach(() => vi.useRealTimers());

  // Each case: the batch and whether a send-now runs; then the batch row's actions, whether the arrival's row
  // can be deleted, the send-now button's label and whether it can be pressed, and whether pause shows.
  const keep = ["Obre", "Mostra a la carpeta", "Treu de l’enviament", "Elimina"];
  const going = ["Obre", "Mostra a la carpeta"];
  it.each([
    ["counting down", { dueAt: at(60_000) }, false, keep, true, "Envia ara", true, true],
    ["paused past its due time: still held, not going", { dueAt: at(-60_000), pausedUntil: at(3_600_000) }, false, keep, true, "Envia ara", true, false],
    ["past its due time", { dueAt: at(-60_000) }, false, going, false, "Enviant…", false, false],
    ["paused and being sent", { dueAt: at(-60_000), pausedUntil: at(3_600_000) }, true, going, false, "Enviant…", false, false],
  ] as const)("%s", (_, over, sending, actions, arrivalDeletable, label, enabled, pause) => {
    card({ workspaceId: "w", startedAt: at(-600_000), files, ...over }, sending);
    expect(actionsOf("waiting-f1")).toEqual(actions);
    expect(actionsOf("waiting-/Acme/nou.pdf").includes("Elimina")).toBe(arrivalDeletable);
    const send = document.querySelector<HTMLButtonElement>(".send-now")!;
    expect([send.querySelector(".send-now-label")?.textContent, send.disabled]).toEqual([label, !enabled]);
    expect(button("Pausa") !== null).toBe(pause);
  });

  // Each case: what the card stands for beyond its rows, the notes under them, and those that open a folder.
  it.each([
    ["a six-file batch in the activity view", { more: 1 }, ["I 1 fitxer més"], []],
    ["a five-file batch", { more: 0 }, [], []],
    ["1,996 more among the folder's rows", { more: 0, below: 1996 }, ["I 1.996 fitxers més, a la llista de sota"], []],
    ["one in a sub-folder", { more: 0, elsewhere: { count: 1, folder: "Nòmines", path: "/Acme/Nòmines" } }, ["1 fitxer a «Nòmines»"], ["1 fitxer a «Nòmines»"]],
    ["rows below and three files in two other folders", { more: 0, below: 1, elsewhere: { count: 3, folder: null, path: null } }, ["I 1 fitxer més, a la llista de sota", "3 fitxers en altres carpetes"], []],
  ])("notes %s", (_, beyond, notes, links) => {
    card({ workspaceId: "w", startedAt: at(-60_000), dueAt: at(60_000), files }, false, {
      rows: [{ path: files[0].path, file: files[0] }],
      ...beyond,
    });
    expect([...document.querySelectorAll(".batch-more")].map((n) => n.textContent)).toEqual(notes);
    expect([...document.querySelectorAll(".batch-more-link")].map((n) => n.textContent)).toEqual(links);
  });

  it("counts down with no timer while the page is hidden, and is current at once when shown", () => {
    card({ workspaceId: "w", startedAt: at(-60_000), dueAt: at(90_000), files });
    const status = () => document.querySelector(".batch-status")?.textContent;
    act(() => void vi.advanceTimersByTime(1_000));
    expect(status()).toBe("S’enviarà d’aquí a 1:29");
    try {
      setPageShown(false);
      expect(vi.getTimerCount()).toBe(0);
      act(() => void vi.advanceTimersByTime(10_000));
      expect(status()).toBe("S’enviarà d’aquí a 1:29");
    } finally {
      setPageShown(true);
    }
    expect(status()).toBe("S’enviarà d’aquí a 1:19");
    // The card's clock and the pulse of its files' badges.
    expect(vi.getTimerCount()).toBe(2);
  });

  // A countdown told by the hour ("cap a les 14:00") and a fill that moves a device pixel every three
  // minutes: the card's clock wakes for those pixels only, not every second.
  it("a batch due in hours draws again only when its fill moves a pixel", () => {
    vi.spyOn(HTMLElement.prototype, "offsetWidth", "get").mockReturnValue(96);
    let commits = 0;
    const batch = { workspaceId: "w", startedAt: at(-7_200_000), dueAt: at(10_800_000), files };
    render(
      <Profiler id="card" onRender={() => commits++}>
        {cardElement(batch, false, { rows: [{ path: files[0].path, file: files[0] }], more: 0 })}
      </Profiler>,
    );
    const status = document.querySelector(".batch-status")!.textContent;
    const fill = document.querySelector<HTMLElement>(".send-now-fill")!;
    const drawn = [fill.style.transform];
    // The first second lays the button out and learns its width.
    act(() => void vi.advanceTimersByTime(1_000));
    commits = 0;
    for (let second = 0; second < 600; second++) {
      act(() => void vi.advanceTimersByTime(1_000));
      if (drawn.at(-1) !== fill.style.transform) drawn.push(fill.style.transform);
    }
    expect(document.querySelector(".batch-status")!.textContent).toBe(status);
    // Ten minutes of a five-hour batch: 10 / 300 of 96 pixels, three or four steps, each drawn, none glided.
    expect(drawn.length - 1).toBeGreaterThanOrEqual(3);
    expect(commits).toBeLessThanOrEqual(8);
    expect(fill.classList.contains("send-now-fill-drawn")).toBe(true);
    vi.restoreAllMocks();
  });

  it("a card whose clock slept draws a new answer at the present instant, not at its last reading", () => {
    const paused = { workspaceId: "w", startedAt: at(-60_000), dueAt: at(1_200_000), pausedUntil: at(3_600_000), files };
    const view = card(paused);
    act(() => void vi.advanceTimersByTime(600_000));
    // Resumed: the card's clock last read the time ten minutes ago.
    view.rerender(
      cardElement({ ...paused, pausedUntil: null }, false, { rows: [{ path: files[0].path, file: files[0] }], more: 0 }),
    );
    expect(document.querySelector(".batch-status")?.textContent).toBe("S’enviarà d’aquí a 10:00");
  });

  it("a batch started ahead of this computer's clock draws an empty fill, never a mirrored one", () => {
    card({ workspaceId: "w", startedAt: at(120_000), dueAt: at(600_000), files });
    const fill = document.querySelector<HTMLElement>(".send-now-fill")!;
    expect(fill.style.transform).toBe("scaleX(0)");
    expect(document.querySelector("[role=progressbar]")?.getAttribute("aria-valuenow")).toBe("0");
    // Once the clock reaches the start, the fill grows from empty.
    act(() => void vi.advanceTimersByTime(360_000));
    expect(fill.style.transform).toBe("scaleX(0.5)");
  });
});

const activityProps = () => ({
  visible: true,
  clientMailEnabled: true,
  waiting: [],
  sendingWorkspace: null,
  onSessionExpired: vi.fn(),
  onError: vi.fn(),
  onNotify: vi.fn(),
  onSendNow: vi.fn(),
  onPause: vi.fn(),
  onExclude: vi.fn(),
  onDelete: vi.fn(),
});

describe("activity view", () => {
  const events = Array.from({ length: 120 }, (_, i) => ({
    identifier: `e${i}`,
    action: "modified",
    filePath: `/C/${i}.pdf`,
    fileName: `${i}.pdf`,
    createdAt: new Date().toISOString(),
  }));
  const firstOf = (limit: number) => ({ items: events.slice(0, limit), pagination: { nextPage: limit < 120 ? 2 : null } });

  it("asks for 100 more on each load more, always page 1, until there is no next page", async () => {
    service.listFileEvents.mockImplementation(async ({ limit }: { limit: number }) => firstOf(limit));
    render(<ActivityView {...activityProps()} />);
    await settle();
    click(button("Carrega’n més"));
    await settle();
    expect(service.listFileEvents.mock.calls.map((c) => c[0])).toEqual([
      { page: 1, limit: 100 },
      { page: 1, limit: 200 },
    ]);
    expect(button("Carrega’n més")).toBeNull();
    expect(document.querySelectorAll(".file-row").length).toBe(120);
  });
  it("two batches of one workspace: two cards, each labelled by a heading of its own", async () => {
    service.listFileEvents.mockResolvedValue({ items: [], pagination: { nextPage: null } });
    const two: WaitingBatch[] = ["a", "b"].map((n) => ({
      workspaceId: "w",
      startedAt: "2026-01-01T00:00:00Z",
      dueAt: "2099-01-01T00:00:00Z",
      files: [{ fileId: n, path: `/Acme/${n}.pdf` }],
    }));
    render(<ActivityView {...activityProps()} waiting={two} />);
    await settle();
    const cards = [...document.querySelectorAll(".batch-card")];
    const labels = cards.map((c) => c.getAttribute("aria-labelledby"));
    expect(labels).toEqual(["waiting-w", "waiting-w-2"]);
    expect(cards.map((c, i) => c.querySelector("h2")?.id === labels[i])).toEqual([true, true]);
  });

  it("load more while page 1 is still asked for keeps the longer list when the shorter answers last", async () => {
    vi.useFakeTimers();
    try {
      // Every list request waits until the test answers it.
      const pending: (() => void)[] = [];
      service.listFileEvents.mockReset();
      service.listFileEvents.mockImplementation(
        ({ limit }: { limit: number }) =>
          new Promise((resolve) => pending.push(() => resolve(firstOf(limit)))),
      );
      render(<ActivityView {...activityProps()} />);
      await settle();
      await act(async () => pending[0]());
      // An event's reload asks for page 1 again; load more is pressed while it waits.
      act(() => bridge.current.emit("sync:changed"));
      await act(async () => vi.advanceTimersByTime(800));
      click(button("Carrega’n més"));
      await settle();
      expect(service.listFileEvents.mock.calls.map((c) => c[0].limit)).toEqual([100, 100, 200]);
      await act(async () => pending[2]());
      await act(async () => pending[1]());
      await settle();
      expect([document.querySelectorAll(".file-row").length, button("Carrega’n més")]).toEqual([120, null]);
    } finally {
      vi.useRealTimers();
    }
  });

  it("an expired session met by the list leads to the sign-in, not to the load error, also once the view is gone", async () => {
    service.listFileEvents.mockRejectedValue(new SessionExpiredError());
    const props = activityProps();
    const shown = render(<ActivityView {...props} />);
    await settle();
    expect(props.onSessionExpired).toHaveBeenCalledTimes(1);
    expect(document.body.textContent).not.toContain("No s’ha pogut carregar l’activitat.");
    // A list asked just before the view was left answers after it.
    let answer: (failure: unknown) => void = () => {};
    service.listFileEvents.mockReturnValue(new Promise((_, reject) => (answer = reject)));
    shown.rerender(<ActivityView {...props} waiting={[{ workspaceId: "w", dueAt: "2099-01-01T00:00:00Z", startedAt: "2026-01-01T00:00:00Z", files: [{ fileId: "x", path: "/C/x.pdf" }] }]} />);
    shown.unmount();
    await act(async () => answer(new SessionExpiredError()));
    expect(props.onSessionExpired).toHaveBeenCalledTimes(2);
  });
});

describe("a change of the waiting batches", () => {
  const waitingWith = (ids: string[]): WaitingBatch[] => [
    { workspaceId: "w", dueAt: "2099-01-01T00:00:00Z", startedAt: "2026-01-01T00:00:00Z", files: ids.map((fileId) => ({ fileId, path: `/C/${fileId}.pdf` })) },
  ];
  // Each case: the view, and how many times it has asked for its list.
  const activity = activityProps();
  const folderView = folderProps("/C");
  it.each([
    ["the activity view", (waiting: WaitingBatch[]) => <ActivityView {...activity} waiting={waiting} />, () => service.listFileEvents.mock.calls.length],
    ["the folder view", (waiting: WaitingBatch[]) => <FolderView {...folderView} waiting={waiting} />, () => calls("list_folder").length],
  ] as const)("reloads %s at once; the same files again load nothing", async (_, view, loads) => {
    service.listFileEvents.mockResolvedValue({ items: [], pagination: { nextPage: null } });
    commands.list_folder = () => [entry("/C/a.pdf"), entry("/C/b.pdf")];
    const shown = render(view(waitingWith(["a"])));
    await settle();
    const first = loads();
    shown.rerender(view(waitingWith(["a"])));
    await settle();
    expect(loads()).toBe(first);
    shown.rerender(view(waitingWith(["a", "b"])));
    await settle();
    expect(loads()).toBe(first + 1);
  });
});

describe("activity view over time", () => {
  // The same answers on every load; the rules must still change at their own instants, between loads.
  const repeating = (event: object, record?: object) => {
    service.listFileEvents.mockReset();
    service.listFileEvents.mockImplementation(async () => ({
      items: [{ identifier: "e1", fileId: "F", filePath: "/C/a.pdf", fileName: "a.pdf", ...event }],
      pagination: { nextPage: null },
    }));
    service.getSyncStatus.mockImplementation(async () => new Map(record ? [["/C/a.pdf", { fileId: "F", workspaceId: "w", ...record }]] : []));
  };
  const loads = () => service.listFileEvents.mock.calls.length;
  const label = () => document.getElementById("row-e1")?.getAttribute("aria-label");
  const wait = async (ms: number) => {
    await act(async () => vi.advanceTimersByTime(ms));
    await settle();
  };
  const overTime = (name: string, body: () => Promise<void>) =>
    it(name, async () => {
      vi.useFakeTimers();
      try {
        await body();
      } finally {
        vi.useRealTimers();
      }
    });

  overTime("keeps the same answers undrawn, but turns today into yesterday at midnight, between loads", async () => {
    vi.setSystemTime(new Date(2026, 11, 14, 23, 59, 40));
    repeating({ action: "modified", createdAt: new Date(2026, 11, 14, 23, 50).toISOString() });
    let commits = 0;
    render(
      <Profiler id="activity" onRender={() => commits++}>
        <ActivityView {...activityProps()} />
      </Profiler>,
    );
    const heading = () => document.querySelector(".day-heading")?.textContent;
    // React may render once more after an update before it settles; from then on nothing is drawn.
    await wait(5_000);
    const drawn = commits;
    await wait(14_000);
    expect([heading(), commits, loads()]).toEqual(["Avui", drawn, 1]);
    // Midnight comes 10 s before the next load.
    await wait(2_000);
    expect([heading(), loads()]).toEqual(["Ahir", 1]);
    const afterMidnight = commits;
    await wait(60_000);
    expect([loads(), commits]).toEqual([3, afterMidnight]);
  });

  overTime("a file's grace before «not notified» ends at its 120 s, between loads", async () => {
    vi.setSystemTime(new Date(2026, 2, 10, 12, 0, 0));
    const addedAt = new Date(Date.now() - 100_000).toISOString();
    repeating({ action: "added", createdAt: addedAt }, { addedAt, notification: { state: "other" } });
    render(<ActivityView {...activityProps()} />);
    await wait(18_000);
    expect(label()).toBe("a.pdf, S’enviarà aviat");
    await wait(3_000);
    expect([label(), loads()]).toEqual(["a.pdf, Sense avís", 1]);
  });

  overTime("a notice sent 2 minutes ago keeps the 3 s period only up to its 3 minutes, between loads", async () => {
    vi.setSystemTime(new Date(2026, 2, 10, 12, 0, 0));
    const sent = new Date(Date.now() - 121_500).toISOString();
    repeating({ action: "added", createdAt: sent }, { notification: { state: "notified" }, emails: [{ statuses: [{ key: "sent", timestamp: sent }] }] });
    render(<ActivityView {...activityProps()} />);
    await settle();
    await wait(58_000);
    const fast = loads();
    expect(fast).toBeGreaterThanOrEqual(19);
    // At 58.5 s the notice turns 3 minutes old: the slower period starts with a load then, not at the next 3 s.
    await wait(1_500);
    expect(loads()).toBe(fast + 1);
    await wait(28_000);
    expect(loads()).toBe(fast + 1);
  });

  overTime("a send's mark shows the file as being sent and ends by itself", async () => {
    vi.setSystemTime(new Date(2026, 2, 10, 12, 0, 0));
    repeating({ action: "added", createdAt: new Date(Date.now() - 3_600_000).toISOString() }, { notification: { state: "notified" } });
    render(<ActivityView {...activityProps()} />);
    await wait(1_000);
    expect(label()).toBe("a.pdf, Enviat");
    act(() => markRecent(["F"]));
    expect(label()).toBe("a.pdf, Enviant-se");
    await wait(3_000);
    expect(label()).toBe("a.pdf, Enviat");
  });
});

describe("ignore patterns", () => {
  const config = { folderId: "F", folderLabel: "E", serverDeviceId: "S", path: "/home/e", deviceName: "pc" };
  const area = () => document.getElementById("ignores") as HTMLTextAreaElement;
  const save = () => [...document.querySelectorAll(".settings-editor-actions button")].at(-1) as HTMLButtonElement;

  it("stay shut until read, and a failed read offers a retry but never saves an unread list", async () => {
    let fail = true;
    commands.st_get_ignores = () => (fail ? Promise.reject(new CommandFailure("El motor no respon")) : ["*.tmp", "~$*"]);
    render(
      <AdvancedSettings
        folderId={config.folderId}
        place={config.path}
        stoppedByIgnores={false}
        onError={vi.fn()}
        onLocationOutcome={vi.fn()}
      />,
    );
    expect([area().disabled, save().disabled]).toEqual([true, true]);
    await settle();
    expect([area().disabled, save().disabled]).toEqual([true, true]);
    expect(document.querySelector(".settings-error")?.textContent).toBe("El motor no respon");
    click(save());
    expect(calls("st_set_ignores")).toEqual([]);
    fail = false;
    click(button("Torna-ho a provar"));
    await settle();
    expect([area().disabled, area().value]).toEqual([false, "*.tmp\n~$*"]);
    click(save());
    await settle();
    expect(calls("st_set_ignores")).toEqual([["st_set_ignores", { folderId: "F", patterns: ["*.tmp", "~$*"] }]]);
  });
});
