import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createFakeBridge } from "../../../testing/fakeBridge";

const bridge = vi.hoisted(() => ({ current: null as never as ReturnType<typeof createFakeBridge> }));
vi.mock("../../../shell/bridge", () => ({
  invoke: (...a: unknown[]) => (bridge.current.invoke as (...x: unknown[]) => unknown)(...a),
  listen: (...a: unknown[]) => (bridge.current.listen as (...x: unknown[]) => unknown)(...a),
}));
const service = vi.hoisted(() => ({ getSyncStatus: vi.fn(), listFileEvents: vi.fn() }));
vi.mock("../../../service/endpoints", () => service);

import { act, Profiler } from "react";
import type { FolderEntry } from "../../../status/folderEntry";
import { resetMarks } from "../../../status/marks";
import { cleanup, click, press, render, settle } from "../../../testing/render";
import { AdvancedSettings } from "./AdvancedSettings";
import { FileRow } from "./FileRow";
import { FolderView } from "./FolderView";
import { ActivityView } from "./ActivityView";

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

function folder(path: string, over: Record<string, unknown> = {}) {
  const props = {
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
  render(<FolderView {...props} />);
  return props;
}
const list = () => document.querySelector<HTMLElement>("[role=listbox]")!;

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
      let names = ["a.pdf"];
      commands.list_folder = () => names.map((n) => entry(`/C/${n}`));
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
  it("asks for 100 more on each load more, always page 1, until there is no next page", async () => {
    const events = Array.from({ length: 120 }, (_, i) => ({
      identifier: `e${i}`,
      action: "modified",
      filePath: `/C/${i}.pdf`,
      fileName: `${i}.pdf`,
      createdAt: new Date().toISOString(),
    }));
    service.listFileEvents.mockImplementation(async ({ limit }: { limit: number }) => ({
      items: events.slice(0, limit),
      pagination: { nextPage: limit < 120 ? 2 : null },
    }));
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
});

describe("activity view over time", () => {
  it("keeps the same answers undrawn, but turns today into yesterday at midnight", async () => {
    vi.useFakeTimers();
    try {
      vi.setSystemTime(new Date(2026, 11, 14, 23, 57, 0));
      const createdAt = new Date(2026, 11, 14, 23, 50).toISOString();
      service.listFileEvents.mockReset();
      service.listFileEvents.mockImplementation(async () => ({
        items: [{ identifier: "e1", action: "modified", filePath: "/C/a.pdf", fileName: "a.pdf", createdAt }],
        pagination: { nextPage: null },
      }));
      let commits = 0;
      render(
        <Profiler id="activity" onRender={() => commits++}>
          <ActivityView {...activityProps()} />
        </Profiler>,
      );
      const heading = () => document.querySelector(".day-heading")?.textContent;
      // React may render once more after an update before it settles; from then on a load draws nothing.
      await act(async () => vi.advanceTimersByTime(90_000));
      await settle();
      const drawn = commits;
      await act(async () => vi.advanceTimersByTime(60_000));
      await settle();
      expect([heading(), commits]).toEqual(["Avui", drawn]);
      await act(async () => vi.advanceTimersByTime(30_000));
      await settle();
      expect(service.listFileEvents).toHaveBeenCalledTimes(7);
      expect(heading()).toBe("Ahir");
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("ignore patterns", () => {
  const config = { folderId: "F", folderLabel: "E", serverDeviceId: "S", path: "/home/e", deviceName: "pc" };
  const area = () => document.getElementById("ignores") as HTMLTextAreaElement;
  const save = () => [...document.querySelectorAll(".settings-editor-actions button")].at(-1) as HTMLButtonElement;

  it("stay shut until read, and a failed read offers a retry but never saves an unread list", async () => {
    let fail = true;
    commands.st_get_ignores = () => (fail ? Promise.reject("El motor no respon") : ["*.tmp", "~$*"]);
    render(<AdvancedSettings config={config} onConfigChange={vi.fn()} onError={vi.fn()} />);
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
