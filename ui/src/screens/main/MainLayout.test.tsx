import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createFakeBridge } from "../../testing/fakeBridge";

const bridge = vi.hoisted(() => ({
  current: null as never as ReturnType<typeof createFakeBridge>,
}));
vi.mock("../../shell/bridge", () => ({
  invoke: (...a: unknown[]) =>
    (bridge.current.invoke as (...x: unknown[]) => unknown)(...a),
  // Not the application's window: the folder listing comes from the plain command.
  inNativeWindow: () => false,
  listen: (...a: unknown[]) =>
    (bridge.current.listen as (...x: unknown[]) => unknown)(...a),
}));
const service = vi.hoisted(() => ({
  getClientMail: vi.fn(),
  getWaiting: vi.fn(),
  getSyncStatus: vi.fn(),
  sendPendingNow: vi.fn(),
  pausePending: vi.fn(),
  excludePending: vi.fn(),
  reportMoves: vi.fn(),
  previewNotify: vi.fn(),
  notifyClient: vi.fn(),
}));
vi.mock("../../service/endpoints", () => service);
const log = vi.hoisted(() => vi.fn());
vi.mock("../../shell/native", () => ({
  uiLog: log,
  setUiBusy: vi.fn(),
  folderPrivacy: async () => "private",
}));

import { act, Profiler, useState, type ComponentProps } from "react";
import { ApiError, SessionExpiredError } from "../../service/errors";
import { CommandFailure } from "../../shell/commandFailure";
import type { WaitingBatch } from "../../service/records";
import { isMarked, resetMarks } from "../../status/marks";
import { cleanup, click, press, render, settle } from "../../testing/render";
import { MainLayout } from "./MainLayout";
import { VIEW_KEY } from "./mainView";

// A folder row's own buttons are made while the pointer is over it.
function pointAt(name: string) {
  const row = [...document.querySelectorAll(".file-row")].find(
    (r) => r.querySelector(".row-name")?.textContent === name,
  );
  if (!row) throw new Error(`no row ${name}`);
  act(() => {
    row.dispatchEvent(new MouseEvent("mouseover", { bubbles: true }));
  });
}

const config = {
  folderId: "empreses",
  folderLabel: "EMPRESES",
  serverDeviceId: "S",
  path: "/home/anna/EMPRESES",
  deviceName: "portatil",
};
const entry = (path: string, isDir: boolean) => ({
  name: path.slice(path.lastIndexOf("/") + 1),
  path,
  isDir,
  size: 0,
  modifiedMs: 0,
  incoming: false,
  local: { kind: "synced" },
});
const batch: WaitingBatch = {
  workspaceId: "w1",
  dueAt: "2099-01-01T00:00:00Z",
  startedAt: "2026-01-01T00:00:00Z",
  files: [
    { fileId: "f1", path: "/Client A/a.pdf" },
    { fileId: "f2", path: "/Client A/b.pdf" },
  ],
};

// The native side: a companies folder with two clients and a file in Client A.
const folders: Record<string, unknown[]> = {
  "": [entry("/Client A", true), entry("/Client B", true)],
  "/Client A": [entry("/Client A/a.pdf", false)],
  "/Client B": [entry("/Client B/Rebuts", true)],
  "/Client B/Rebuts": [],
};
let commands: Record<string, (args: Record<string, unknown>) => unknown>;

let expired: ReturnType<typeof vi.fn<() => void>>;
const layout = (props: Partial<ComponentProps<typeof MainLayout>> = {}) => (
  <MainLayout
    config={config}
    onConfigChange={vi.fn()}
    onLoggedOut={vi.fn()}
    onSessionExpired={expired}
    onReconfigure={vi.fn()}
    {...props}
  />
);
function show(view?: object) {
  if (view) localStorage.setItem(VIEW_KEY, JSON.stringify(view));
  expired = vi.fn<() => void>();
  return render(layout());
}
const message = () =>
  document.querySelector(".message-line")?.textContent ?? null;
const dialog = () => document.querySelector<HTMLElement>("[role=dialog]");
const button = (text: string, within: ParentNode = document.body) =>
  [...within.querySelectorAll("button")].find(
    (b) => b.textContent === text || b.getAttribute("aria-label") === text,
  ) ?? null;
const row = (path: string) =>
  [...document.querySelectorAll("[data-select-key]")].find(
    (el) => el.getAttribute("data-select-key") === path,
  ) ?? null;

// From the folder view of Client A, moves its file into Client B through the dialog's folders.
async function moveAToClientB() {
  show({ kind: "folder", path: "/Client A" });
  await settle();
  click(row("/Client A/a.pdf"));
  click(button("Mou a…"));
  await settle();
  click(button("EMPRESES", dialog()!));
  await settle();
  click(button("Client B", dialog()!));
  await settle();
  click(button("Mou aquí"));
  await settle();
}

beforeEach(() => {
  vi.useFakeTimers();
  resetMarks();
  bridge.current = createFakeBridge();
  commands = {
    window_visible: () => true,
    sync_overview: () => ({
      state: "upToDate",
      toDownload: 0,
      toUpload: 0,
      problems: 0,
      currentFile: null,
      folderPath: "/x",
      folderId: "f",
      checkedAt: Date.now(),
    }),
    list_folder: ({ path }) =>
      folders[path === "/" ? "" : (path as string)] ??
      Promise.reject(new CommandFailure("No es troba la carpeta", "notFound")),
  };
  bridge.current.invoke.mockImplementation(
    async (name: string, args?: unknown) => {
      const command = commands[name];
      return command ? command((args ?? {}) as Record<string, unknown>) : null;
    },
  );
  service.getClientMail.mockResolvedValue({ enabled: true });
  service.getWaiting.mockResolvedValue([]);
  service.getSyncStatus.mockResolvedValue(new Map());
});
afterEach(() => {
  cleanup();
  localStorage.clear();
  vi.useRealTimers();
  vi.clearAllMocks();
});

describe("main screen", () => {
  it("lists the client folders, follows navigation and stores the view", async () => {
    show();
    await settle();
    expect(
      document.querySelector("[data-view]")?.getAttribute("data-view"),
    ).toBe("recents");
    click(button("Client A"));
    await settle();
    expect(JSON.parse(localStorage.getItem(VIEW_KEY)!)).toEqual({
      kind: "folder",
      path: "/Client A",
    });
    expect(button("Client A")?.getAttribute("aria-current")).toBe("page");
    expect(
      document.querySelector("[data-view]")?.getAttribute("data-view"),
    ).toBe("folder");
  });

  it("at rest on a client folder in sync, two minutes of polls with the same answers draw nothing but the footer", async () => {
    const overview = commands.sync_overview;
    // Every answer a fresh copy, as each poll parses its own.
    const listing = commands.list_folder;
    commands.list_folder = (args) => structuredClone(listing(args));
    service.getWaiting.mockImplementation(async () => []);
    service.getClientMail.mockImplementation(async () => ({ enabled: true }));
    service.getSyncStatus.mockImplementation(async () => new Map());
    let commits = 0;
    localStorage.setItem(
      VIEW_KEY,
      JSON.stringify({ kind: "folder", path: "/Client A" }),
    );
    render(
      <Profiler id="main" onRender={() => commits++}>
        {layout({ onSessionExpired: vi.fn() })}
      </Profiler>,
    );
    await settle();
    await act(async () => vi.advanceTimersByTime(1_000));
    const settled = commits;
    const asked = bridge.current.invoke.mock.calls.length;
    for (let second = 15; second <= 120; second += 15) {
      await act(async () => vi.advanceTimersByTime(15_000));
      act(() => bridge.current.emit("sync:overview", overview({})));
    }
    expect(bridge.current.invoke.mock.calls.length).toBeGreaterThan(asked);
    expect(service.getWaiting.mock.calls.length).toBeGreaterThanOrEqual(6);
    // The footer alone redraws, at each overview (a new check time). Its clock never ticks: each check
    // time comes before the footer would say a minute has passed.
    expect(commits - settled).toBe(8);
  });

  it("retries a failed client listing every 2 s, also while hidden", async () => {
    let fail = true;
    commands.list_folder = ({ path }) =>
      fail && path === ""
        ? Promise.reject(
            new CommandFailure("syncthing unreachable", "engineUnreachable"),
          )
        : folders[path as string];
    commands.window_visible = () => false;
    show();
    await settle();
    const listings = () =>
      bridge.current.invoke.mock.calls.filter(
        ([n, a]) => n === "list_folder" && (a as { path: string }).path === "",
      ).length;
    expect(listings()).toBe(1);
    await act(async () => vi.advanceTimersByTime(2_000));
    expect(listings()).toBe(2);
    fail = false;
    await act(async () => vi.advanceTimersByTime(2_000));
    await settle();
    expect(button("Client B")).not.toBeNull();
    await act(async () => vi.advanceTimersByTime(60_000));
    expect(listings()).toBe(3);
  });

  it("mounted while the window is hidden, sends the service nothing, and loads everything at once when it is shown", async () => {
    commands.window_visible = () => false;
    show();
    await settle();
    const counts = () => [
      service.getWaiting.mock.calls.length,
      service.getClientMail.mock.calls.length,
      bridge.current.invoke.mock.calls.filter(([n]) => n === "list_folder")
        .length,
    ];
    // Only the local client listing, never the service.
    expect(counts()).toEqual([0, 0, 1]);
    act(() => bridge.current.emit("sync:changed"));
    await act(async () => vi.advanceTimersByTime(120_000));
    expect(counts()).toEqual([0, 0, 1]);
    act(() => bridge.current.emit("window:visibility", true));
    await settle();
    expect(counts()).toEqual([1, 1, 2]);
  });

  it("marks the files that left the waiting batches, but nothing on the first load", async () => {
    service.getWaiting
      .mockResolvedValueOnce([batch])
      .mockResolvedValue([{ ...batch, files: [batch.files[1]] }]);
    show();
    await settle();
    expect(isMarked("f1")).toBe(false);
    await act(async () => vi.advanceTimersByTime(20_000));
    await settle();
    expect(isMarked("f1")).toBe(true);
    expect(isMarked("f2")).toBe(false);
  });

  it("asks for the batches every 2 s once one comes within 15 s of its due time, though the answers stay the same, and after it is due", async () => {
    vi.useRealTimers();
    vi.useFakeTimers({ now: Date.parse("2026-03-10T12:00:00Z") });
    const due = { ...batch, dueAt: "2026-03-10T12:01:00Z" };
    service.getWaiting.mockResolvedValue([due]);
    show({ kind: "settings" });
    await settle();
    const asked = () => service.getWaiting.mock.calls.length;
    const wait = async (ms: number) => {
      await act(async () => vi.advanceTimersByTime(ms));
      await settle();
    };
    expect(asked()).toBe(1);
    await wait(45_000); // 15 s before it is due: still every 20 s
    expect(asked()).toBe(3);
    await wait(1); // within 15 s: at once, then every 2 s
    expect(asked()).toBe(4);
    await wait(14_000);
    expect(asked()).toBe(11);
    await wait(60_000); // past due, the same answer: still every 2 s
    expect(asked()).toBe(41);
    // Sent: the batch leaves the next answer, and the new period of 20 s starts with a run.
    service.getWaiting.mockResolvedValue([]);
    await wait(2_000);
    expect(asked()).toBe(43);
    await wait(19_999);
    expect(asked()).toBe(43);
    await wait(1);
    expect(asked()).toBe(44);
  });

  // Each case: how the loaders answer; the session ends at once, not at some later poll.
  it.each([
    [
      "the client mail setting",
      (): (() => Promise<void>) | null => {
        service.getClientMail.mockRejectedValue(new SessionExpiredError());
        return null;
      },
    ],
    [
      "an older poll of the waiting batches, after a newer one answered",
      (): (() => Promise<void>) | null => {
        let refuse: (e: Error) => void = () => {};
        service.getWaiting
          .mockImplementationOnce(
            () => new Promise((_, reject) => (refuse = reject)),
          )
          .mockResolvedValue([]);
        return async () => {
          act(() => bridge.current.emit("sync:changed"));
          await act(async () => vi.advanceTimersByTime(800));
          await settle();
          expect(service.getWaiting).toHaveBeenCalledTimes(2);
          expect(expired).not.toHaveBeenCalled();
          refuse(new SessionExpiredError());
        };
      },
    ],
  ] as const)(
    "ends the session when a loader meets an expired session: %s",
    async (_, given) => {
      const then = given();
      show();
      await settle();
      await then?.();
      await settle();
      expect(expired).toHaveBeenCalled();
    },
  );

  it("shows a message for 5 s; the same text again does not extend it", async () => {
    service.getWaiting.mockResolvedValue([batch]);
    service.excludePending.mockResolvedValue(undefined);
    show();
    await settle();
    click(button("Treu de l’enviament"));
    await settle();
    expect(message()).toBe("Ja no s’enviarà aquest fitxer.");
    await act(async () => vi.advanceTimersByTime(3_000));
    click(button("Treu de l’enviament"));
    await settle();
    await act(async () => vi.advanceTimersByTime(2_000));
    expect(message()).toBeNull();
  });

  it("shows the banner on update:ready and asks for the install, which may fail", async () => {
    commands.update_now = () => Promise.reject(new CommandFailure("no update"));
    show();
    await settle();
    act(() => bridge.current.emit("update:ready"));
    click(button("Reinicia ara"));
    await settle();
    expect(bridge.current.invoke).toHaveBeenCalledWith("update_now");
    expect(button("Reinicia ara")).not.toBeNull();
  });
});

describe("a location change whose move stopped part-way", () => {
  const HALF_DONE =
    "No s’han pogut moure tots els fitxers (no queda espai al disc). Una part és a /home/anna/EMPRESES i l’altra a /mnt/nou. La sincronització queda en pausa: no la reprenguis fins que tots els fitxers tornin a ser junts.";
  const notice = () =>
    document.querySelector(".move-stopped-notice[role=alert]")?.textContent ??
    null;
  it("keeps its notice past the message line's time, across views and a refused change, until it is closed from the keyboard or a change ends", async () => {
    commands["plugin:dialog|open"] = () => "/mnt/nou";
    commands.st_get_ignores = () => [];
    const overview = commands.sync_overview;
    commands.sync_overview = (args) => ({
      ...(overview(args) as object),
      folderId: config.folderId,
      folderPath: config.path,
    });
    let answer: () => Promise<unknown> = () =>
      Promise.reject(new CommandFailure(HALF_DONE, "moveStopped"));
    commands.st_set_folder_path = () => answer();
    show({ kind: "settings" });
    await settle();
    const change = async () => {
      click(button("Opcions avançades"));
      await settle();
      click(button("Canvia", document.querySelector(".settings-advanced")!));
      await settle();
      click(button("Desa", dialog()!));
      await settle();
      if (dialog()) click(button("Cancel·la", dialog()!));
      click(button("Opcions avançades"));
    };
    await change();
    expect(notice()).toBe(HALF_DONE + "Tanca");
    expect(message()).toBeNull();
    await act(async () => vi.advanceTimersByTime(60_000));
    click(button("Activitat"));
    await settle();
    expect(notice()).toBe(HALF_DONE + "Tanca");

    // The close control is a button that takes the focus (the window test closes it with the keys).
    const close = button("Tanca")!;
    close.focus();
    expect(document.activeElement).toBe(close);
    click(close);
    expect(notice()).toBeNull();

    // A change refused before anything moved leaves the notice; one that ends takes it away.
    click(button("Configuració"));
    await settle();
    await change();
    expect(notice()).not.toBeNull();
    answer = () =>
      Promise.reject(new CommandFailure("La nova ubicació ja té «a.pdf»."));
    await change();
    expect(notice()).toBe(HALF_DONE + "Tanca");
    answer = () => Promise.resolve(null);
    await change();
    expect(notice()).toBeNull();
  });
  it("a move the last run did not live to end is told once, as a notice the user closes", async () => {
    const ENDED =
      "El canvi d’ubicació de la carpeta es va interrompre i s’ha desfet. Tots els fitxers continuen a /home/anna/EMPRESES.";
    const seen = vi.fn();
    render(layout({ moveEnded: ENDED, onMoveEndedSeen: seen }));
    await settle();
    expect(notice()).toBe(ENDED + "Tanca");
    expect(seen).toHaveBeenCalledTimes(1);
    click(button("Tanca")!);
    expect(notice()).toBeNull();
  });
});

describe("flows", () => {
  it.each([
    [{ result: "sent" }, "Avís enviat."],
    [
      { result: "notSent", reason: "all_deleted" },
      "No s’ha enviat: els fitxers ja no hi són.",
    ],
    [
      new ApiError(502, "bad gateway"),
      "No s’ha pogut enviar ara. Es tornarà a provar sol d’aquí a uns minuts.",
    ],
  ])("send now %j", async (answer, text) => {
    service.getWaiting.mockResolvedValue([batch]);
    let finish!: () => void;
    service.sendPendingNow.mockImplementation(
      () =>
        new Promise(
          (resolve, reject) =>
            (finish = () =>
              answer instanceof Error ? reject(answer) : resolve(answer)),
        ),
    );
    show();
    await settle();
    click(button("Envia ara"));
    expect(dialog()?.textContent).toContain(
      "El client rebrà ara el correu amb els 2 fitxers nous, sense esperar.",
    );
    click(dialog()!.querySelector(".btn-primary"));
    expect(isMarked("f1") && isMarked("f2")).toBe(true);
    // The batch as the office holds it is read first: no conflict copy in it, so it goes.
    await settle();
    expect(service.sendPendingNow).toHaveBeenCalledWith("w1");
    press("Escape");
    expect(dialog()).not.toBeNull();
    const loads = service.getWaiting.mock.calls.length;
    finish();
    await settle();
    expect(message()).toBe(text);
    expect(dialog()).toBeNull();
    expect(service.getWaiting.mock.calls.length).toBe(loads + 1);
    expect(isMarked("f1")).toBe(true);
    await act(async () => vi.advanceTimersByTime(2_500));
    expect(isMarked("f1")).toBe(false);
  });

  // The card stood again with "Envia ara" between the answer and the next list of batches: a second press
  // would have sent twice. A list asked while the send ran may still hold the batch when it comes.
  it.each([
    [{ result: "sent" }, false],
    [{ result: "notSent", reason: "no_members" }, false],
    [{ result: "failed" }, true],
  ])(
    "after send now %j, the card offers to send again: %s",
    async (answer, offered) => {
      service.getWaiting.mockResolvedValue([batch]);
      let finish!: () => void;
      service.sendPendingNow.mockImplementation(
        () => new Promise((resolve) => (finish = () => resolve(answer))),
      );
      show();
      await settle();
      click(button("Envia ara"));
      click(dialog()!.querySelector(".btn-primary"));
      let early!: (batches: WaitingBatch[]) => void;
      service.getWaiting.mockImplementationOnce(
        () => new Promise((resolve) => (early = resolve)),
      );
      act(() => bridge.current.emit("sync:changed"));
      await act(async () => vi.advanceTimersByTime(800));
      let late!: (batches: WaitingBatch[]) => void;
      service.getWaiting.mockImplementationOnce(
        () => new Promise((resolve) => (late = resolve)),
      );
      finish();
      await settle();
      const sendable = () => {
        const send = button("Envia ara");
        return send !== null && !(send as HTMLButtonElement).disabled;
      };
      expect(sendable()).toBe(offered);
      early([batch]);
      await settle();
      expect(sendable()).toBe(offered);
      late(offered ? [batch] : []);
      await settle();
      expect(sendable()).toBe(offered);
    },
  );

  it("send now with an expired session releases the marks before leaving", async () => {
    service.getWaiting.mockResolvedValue([batch]);
    service.sendPendingNow.mockRejectedValue(new SessionExpiredError());
    show();
    await settle();
    click(button("Envia ara"));
    click(dialog()!.querySelector(".btn-primary"));
    await settle();
    expect(expired).toHaveBeenCalled();
    await act(async () => vi.advanceTimersByTime(2_500));
    expect(isMarked("f1")).toBe(false);
  });

  // The office's batches as a small fake: exclusion takes files out, send-now mails what is left.
  const COPY = "/Client A/a.sync-conflict-20260310-101010-ABCDEFG.pdf";
  const withCopy: WaitingBatch = {
    ...batch,
    files: [...batch.files, { fileId: "copy", path: COPY }],
  };
  function fakeOffice(exclude: (ids: string[]) => Promise<void> | "remove") {
    const office = { held: [withCopy], mailed: [] as string[] };
    service.getWaiting.mockImplementation(async () => office.held);
    const remove = (ids: string[]) =>
      (office.held = office.held.map((b) => ({
        ...b,
        files: b.files.filter((f) => !ids.includes(f.fileId)),
      })));
    service.excludePending.mockImplementation(
      async (_w: string, ids: string[]) => {
        const answer = exclude(ids);
        if (answer === "remove") remove(ids);
        else return answer;
      },
    );
    service.sendPendingNow.mockImplementation(async () => {
      office.mailed.push(
        ...office.held.flatMap((b) => b.files.map((f) => f.path)),
      );
      office.held = [];
      return { result: "sent" };
    });
    return { office, remove };
  }

  // Each case: how the office answers the exclusion of the copy (the page's own exclusion in the
  // background never ends here, so that send-now does its own), what it mails, and the message.
  it.each([
    [
      "takes the copy out",
      "remove",
      ["/Client A/a.pdf", "/Client A/b.pdf"],
      "Avís enviat.",
    ],
    [
      "refuses",
      "refuse",
      [],
      "No s’ha pogut enviar ara. Es tornarà a provar sol d’aquí a uns minuts.",
    ],
    [
      "took it out but the answer was lost",
      "removeAndFail",
      ["/Client A/a.pdf", "/Client A/b.pdf"],
      "Avís enviat.",
    ],
  ] as const)(
    "send now of a batch holding a conflict copy, when the office %s",
    async (_, how, mailed, text) => {
      let first = true;
      const { office, remove } = fakeOffice((ids) => {
        if (first) {
          first = false;
          return new Promise(() => {});
        }
        if (how === "remove") return "remove";
        if (how === "removeAndFail") remove(ids);
        return Promise.reject(new ApiError(500, ""));
      });
      show();
      await settle();
      expect(service.excludePending).toHaveBeenCalledTimes(1);
      // The card lists two documents; the confirmation counts those two, not the copy.
      click(button("Envia ara"));
      expect(dialog()?.textContent).toContain(
        "El client rebrà ara el correu amb els 2 fitxers nous, sense esperar.",
      );
      click(dialog()!.querySelector(".btn-primary"));
      await settle(10);
      expect(service.excludePending).toHaveBeenLastCalledWith("w1", ["copy"]);
      expect(office.mailed).toEqual(mailed);
      expect(message()).toBe(text);
      expect(dialog()).toBeNull();
    },
  );

  it("a conflict copy seen in a batch is taken out once while asked, again 30 s after a failure, never in the way", async () => {
    let refuse!: (failure: unknown) => void;
    let accept!: () => void;
    const { remove } = fakeOffice(
      (ids) =>
        new Promise<void>((resolve, reject) => {
          refuse = reject;
          accept = () => (remove(ids), resolve());
        }),
    );
    // A list of batches read after the engine's news, `ms` later.
    const poll = async (ms = 1_000) => {
      act(() => bridge.current.emit("sync:changed"));
      await act(async () => vi.advanceTimersByTime(ms));
    };
    show();
    await settle();
    expect(service.excludePending.mock.calls).toEqual([["w1", ["copy"]]]);
    // More lists of batches while it is asked: no second request, and the card stands as it was.
    const loads = service.getWaiting.mock.calls.length;
    for (let i = 0; i < 3; i++) await poll();
    expect(service.getWaiting.mock.calls.length).toBe(loads + 3);
    expect(service.excludePending).toHaveBeenCalledTimes(1);
    expect(button("Envia ara")).not.toBeNull();
    refuse(new ApiError(500, ""));
    await settle();
    expect(log).toHaveBeenCalledWith(
      "warn",
      expect.stringContaining("still in the batch of w1"),
    );
    await poll(20_000);
    expect(service.excludePending).toHaveBeenCalledTimes(1);
    await poll(20_000);
    expect(service.excludePending).toHaveBeenCalledTimes(2);
    // Taken out: the batches are read again at once, and the copy is asked for no more.
    const before = service.getWaiting.mock.calls.length;
    accept();
    await settle();
    expect(service.getWaiting.mock.calls.length).toBe(before + 1);
    await poll(60_000);
    expect(service.excludePending).toHaveBeenCalledTimes(2);
  });

  it.each([
    ["pause", "Pausa", "pausePending", "No s’ha pogut posar en pausa."],
    [
      "exclude",
      "Treu de l’enviament",
      "excludePending",
      "No s’ha pogut treure de l’enviament.",
    ],
  ] as const)(
    "%s: failure text, then reload; an expired session reloads nothing",
    async (_n, label, call, text) => {
      service.getWaiting.mockResolvedValue([batch]);
      service[call]
        .mockRejectedValueOnce(new ApiError(500, ""))
        .mockRejectedValueOnce(new SessionExpiredError());
      show();
      await settle();
      const loads = service.getWaiting.mock.calls.length;
      click(button(label));
      await settle();
      expect(message()).toBe(text);
      expect(service.getWaiting.mock.calls.length).toBe(loads + 1);
      click(button(label));
      await settle();
      expect(expired).toHaveBeenCalled();
      expect(service.getWaiting.mock.calls.length).toBe(loads + 1);
    },
  );

  it.each([
    [() => 1, "Fitxer eliminat."],
    [
      () =>
        Promise.reject(new CommandFailure("Només es poden eliminar fitxers")),
      "Només es poden eliminar fitxers",
    ],
  ])("delete one file", async (answer, text) => {
    commands.delete_synced_files = answer;
    show({ kind: "folder", path: "/Client A" });
    await settle();
    pointAt("a.pdf");
    click(button("Elimina"));
    expect(dialog()?.getAttribute("aria-label")).toBe("Vols eliminar «a.pdf»?");
    expect(dialog()?.querySelector(".confirm-description")?.textContent).toBe(
      "S’eliminarà d’aquest ordinador i de tots els de la gestoria, i el client ja no el veurà. En aquest ordinador quedarà a la Paperera.",
    );
    click(dialog()!.querySelector(".btn-danger"));
    await settle();
    expect(bridge.current.invoke).toHaveBeenCalledWith("delete_synced_files", {
      paths: ["/Client A/a.pdf"],
    });
    expect(message()).toBe(text);
    expect(dialog()).toBeNull();
  });

  it("move: plan, then report, then execute, into the folder chosen in the dialog", async () => {
    const order: string[] = [];
    const plan = [{ from: "/Client A/a.pdf", to: "/Client B/Rebuts/a.pdf" }];
    commands.plan_moves = (args) => (
      order.push(`plan ${JSON.stringify(args)}`),
      plan
    );
    service.reportMoves.mockImplementation(
      async (p) => void order.push(`report ${JSON.stringify(p)}`),
    );
    commands.execute_moves = (args) => (
      order.push(`execute ${JSON.stringify(args.plan)}`),
      1
    );
    show({ kind: "folder", path: "/Client A" });
    await settle();
    click(row("/Client A/a.pdf"));
    const opener = button("Mou a…")!;
    opener.focus();
    click(opener);
    await settle();
    expect(dialog()?.getAttribute("aria-label")).toBe("On el vols moure?");
    expect(dialog()?.textContent).toContain("Ja és en aquesta carpeta.");
    expect(button("Mou aquí")?.hasAttribute("disabled")).toBe(true);
    click(button("EMPRESES", dialog()!));
    await settle();
    expect(button("Mou aquí")?.hasAttribute("disabled")).toBe(true); // the root is never a destination
    click(button("Client B", dialog()!));
    await settle();
    click(button("Rebuts", dialog()!));
    await settle();
    expect(dialog()?.textContent).toContain(
      "Passarà a ser de Client B: rebrà l’avís d’aquest document.",
    );
    click(button("Mou aquí"));
    await settle();
    expect(order).toEqual([
      `plan {"paths":["/Client A/a.pdf"],"into":"/Client B/Rebuts"}`,
      `report ${JSON.stringify(plan)}`,
      `execute ${JSON.stringify(plan)}`,
    ]);
    expect(message()).toBe("Fitxer mogut.");
    expect(dialog()).toBeNull();
    expect(document.activeElement).toBe(opener);
  });

  it.each([
    ["an empty plan", () => [], null, "Ja és en aquesta carpeta.", false],
    [
      "a refused report",
      () => [{ from: "/a", to: "/b/a" }],
      new ApiError(500, ""),
      "No s’han pogut moure. No s’ha canviat res.",
      true,
    ],
    [
      "a report that never reached the service",
      () => [{ from: "/a", to: "/b/a" }],
      "http facility unavailable",
      "No s’han pogut moure. No s’ha canviat res.",
      true,
    ],
    [
      "a refused plan",
      () => Promise.reject(new CommandFailure("Només es poden moure fitxers")),
      null,
      "Només es poden moure fitxers",
      true,
    ],
  ])(
    "move with %s",
    async (_name, planAnswer, reportFailure, text, staysOpen) => {
      commands.plan_moves = planAnswer;
      commands.execute_moves = vi.fn();
      if (reportFailure) service.reportMoves.mockRejectedValue(reportFailure);
      await moveAToClientB();
      expect(commands.execute_moves).not.toHaveBeenCalled();
      expect(message()).toBe(text);
      expect(dialog() !== null).toBe(staysOpen);
      expect(service.reportMoves).toHaveBeenCalledTimes(reportFailure ? 1 : 0);
    },
  );

  it("a move stopped part-way shows the failure and logs the entries it may have left", async () => {
    const plan = [
      { from: "/Client A/a.pdf", to: "/Client B/a.pdf" },
      { from: "/Client A/b.pdf", to: "/Client B/b.pdf" },
      { from: "/Client A/c.pdf", to: "/Client B/c.pdf" },
    ];
    commands.plan_moves = () => plan;
    // The entry is told by the failure's item; its text (which here names another file) is only shown.
    commands.execute_moves = () =>
      Promise.reject(
        new CommandFailure(
          "Ja hi ha un fitxer anomenat a.pdf a la carpeta de destí",
          "other",
          "/Client B/b.pdf",
        ),
      );
    service.reportMoves.mockResolvedValue(undefined);
    await moveAToClientB();
    expect(message()).toBe(
      "Ja hi ha un fitxer anomenat a.pdf a la carpeta de destí",
    );
    expect(dialog()).not.toBeNull();
    expect(log).toHaveBeenCalledWith(
      "warn",
      expect.stringMatching(
        /possibly not moved: \/Client A\/b\.pdf -> \/Client B\/b\.pdf, \/Client A\/c\.pdf -> \/Client B\/c\.pdf$/,
      ),
    );
  });

  it("keeps Tab inside an open dialog", async () => {
    show({ kind: "folder", path: "/Client A" });
    await settle();
    pointAt("a.pdf");
    click(button("Elimina"));
    const [cancel, confirm] = [...dialog()!.querySelectorAll("button")];
    expect(document.activeElement).toBe(cancel);
    confirm.focus();
    press("Tab", document.activeElement!);
    expect(document.activeElement).toBe(cancel);
    press("Escape");
    expect(dialog()).toBeNull();
  });

  it("after the closed-folder banner's D’acord the focus stays on the screen, at the start of the view", async () => {
    function Screen() {
      const [closed, setClosed] = useState(true);
      return layout({
        folderClosed: closed,
        onFolderClosedSeen: () => setClosed(false),
      });
    }
    render(<Screen />);
    await settle();
    const understood = button("D’acord")!;
    understood.focus();
    click(understood);
    await settle();
    expect(button("D’acord")).toBeNull();
    expect(document.activeElement).toBe(document.querySelector(".main-view"));
  });
});
