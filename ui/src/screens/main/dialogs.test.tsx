import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const service = vi.hoisted(() => ({
  previewNotify: vi.fn(),
  notifyClient: vi.fn(),
}));
vi.mock("../../service/endpoints", () => service);
const native = vi.hoisted(() => ({ setUiBusy: vi.fn(), uiLog: vi.fn() }));
vi.mock("../../shell/native", () => native);
const invoke = vi.hoisted(() => vi.fn());
vi.mock("../../shell/bridge", () => ({
  invoke,
  listen: vi.fn(async () => () => {}),
}));

import { ApiError, SessionExpiredError } from "../../service/errors";
import { cleanup, click, press, render, settle } from "../../testing/render";
import {
  NotifyClientDialog,
  type NotifyTarget,
} from "./batches/NotifyClientDialog";
import { SyncStatusFooter } from "./SyncStatusFooter";

const target: NotifyTarget = {
  workspaceId: "w1",
  fileId: "f1",
  fileName: "Lot {n}.pdf",
};
const alert = () =>
  document.querySelector(".notify-alert")?.textContent ?? null;
const sendButton = () =>
  document.querySelector<HTMLButtonElement>(".modal-footer .btn-primary")!;

function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>(
    (res, rej) => ((resolve = res), (reject = rej)),
  );
  return { promise, resolve, reject };
}

function showDialog(given: NotifyTarget | null = target) {
  const handlers = {
    onClose: vi.fn(),
    onDone: vi.fn(),
    onSessionExpired: vi.fn(),
  };
  const view = render(<NotifyClientDialog target={given} {...handlers} />);
  return {
    ...handlers,
    rerender: (t: NotifyTarget | null) =>
      view.rerender(<NotifyClientDialog target={t} {...handlers} />),
  };
}

afterEach(() => {
  cleanup();
  vi.clearAllMocks();
});

describe("client notification dialog", () => {
  it("shows the recipients in order, keeps a file name with braces, and sends", async () => {
    service.previewNotify.mockResolvedValue({
      recipients: [
        { name: "Marta", email: "marta@client.cat" },
        { name: "Joan", email: "joan@client.cat" },
      ],
    });
    service.notifyClient.mockResolvedValue({ recipients: [{}, {}] });
    const dialog = showDialog();
    expect(document.body.textContent).toContain(
      "S’enviarà un correu sobre «Lot {n}.pdf» a:",
    );
    expect(document.body.textContent).toContain("Comprovant a qui s’enviarà…");
    expect(sendButton().disabled).toBe(true);
    await settle();
    expect(
      [...document.querySelectorAll(".notify-name")].map((e) => e.textContent),
    ).toEqual(["Marta", "Joan"]);
    click(sendButton());
    await settle();
    expect(service.notifyClient).toHaveBeenCalledWith("w1", ["f1"]);
    expect(dialog.onDone).toHaveBeenCalledWith("Avís enviat a 2 persones.");
    expect(native.setUiBusy.mock.calls).toEqual([[true], [false]]);
  });

  it.each([
    [
      "no recipients",
      () => Promise.resolve({ recipients: [] }),
      "Aquest client no té cap persona amb un correu vàlid.",
    ],
    [
      "a refusal",
      () => Promise.reject(new ApiError(422, "", "FILE_NOT_ELIGIBLE")),
      "Aquest fitxer ja s’ha avisat o està a punt de fer-ho.",
    ],
  ])("blocks the send on %s", async (_name, answer, text) => {
    service.previewNotify.mockImplementation(answer);
    showDialog();
    await settle();
    expect(alert()).toBe(text);
    expect(sendButton().disabled).toBe(true);
  });

  it.each([
    [
      new ApiError(409, "", "NOTIFY_IN_PROGRESS"),
      "Ja s’està enviant un avís a aquest client. Torna-ho a provar d’aquí a un moment.",
    ],
    [{ recipients: [{}] }, "Avís enviat a 1 persona."],
  ])("a send ends with onDone: %s", async (answer, text) => {
    service.previewNotify.mockResolvedValue({
      recipients: [{ name: "M", email: "m@c.cat" }],
    });
    service.notifyClient.mockImplementation(() =>
      answer instanceof Error
        ? Promise.reject(answer)
        : Promise.resolve(answer),
    );
    const dialog = showDialog();
    await settle();
    click(sendButton());
    await settle();
    expect(dialog.onDone).toHaveBeenCalledWith(text);
    expect(native.setUiBusy).toHaveBeenLastCalledWith(false);
  });

  it("cannot be dismissed while sending, and a session that expires calls onSessionExpired only", async () => {
    service.previewNotify.mockResolvedValue({
      recipients: [{ name: "M", email: "m@c.cat" }],
    });
    const send = deferred<unknown>();
    service.notifyClient.mockReturnValue(send.promise);
    const dialog = showDialog();
    await settle();
    click(sendButton());
    press("Escape");
    expect(dialog.onClose).not.toHaveBeenCalled();
    send.reject(new SessionExpiredError());
    await settle();
    expect(dialog.onSessionExpired).toHaveBeenCalled();
    expect(dialog.onDone).not.toHaveBeenCalled();
    expect(native.setUiBusy).toHaveBeenLastCalledWith(false);
  });

  it("a late preview for an earlier file is dropped", async () => {
    const first = deferred<unknown>();
    service.previewNotify
      .mockReturnValueOnce(first.promise)
      .mockResolvedValueOnce({ recipients: [] });
    const dialog = showDialog();
    dialog.rerender({ ...target, fileId: "f2", fileName: "b.pdf" });
    await settle();
    first.resolve({ recipients: [{ name: "Old", email: "old@c.cat" }] });
    await settle();
    expect(document.querySelector(".notify-name")).toBeNull();
    expect(alert()).toBe(
      "Aquest client no té cap persona amb un correu vàlid.",
    );
  });
});

describe("sync status footer", () => {
  const paused = {
    state: "paused",
    toDownload: 0,
    toUpload: 0,
    problems: 0,
    currentFile: "x.pdf",
    folderPath: "/f",
    folderId: "f",
    checkedAt: 0,
    stopped: null,
  } as const;
  beforeEach(() => {
    invoke.mockReset();
  });

  it("has no button before an overview or while starting", () => {
    const view = render(<SyncStatusFooter overview={null} />);
    expect(document.querySelector(".sync-footer-toggle")).toBeNull();
    expect(document.body.textContent).toContain("Iniciant…");
    view.rerender(
      <SyncStatusFooter overview={{ ...paused, state: "starting" }} />,
    );
    expect(document.querySelector(".sync-footer-toggle")).toBeNull();
  });

  it("resumes once while the request runs, and is enabled again after a failure", async () => {
    let fail!: (reason: unknown) => void;
    invoke.mockImplementation(
      () => new Promise((_, reject) => (fail = reject)),
    );
    const view = render(<SyncStatusFooter overview={paused} />);
    const button = document.querySelector<HTMLButtonElement>(
      ".sync-footer-toggle",
    )!;
    expect(button.getAttribute("aria-label")).toBe("Reprèn");
    // The page's own tooltip, which follows the label; no title, whose tooltip would keep the old one.
    expect(button.dataset.tooltip).toBe("Reprèn");
    expect(button.title).toBe("");
    expect(document.body.textContent).not.toContain("x.pdf");
    click(button);
    click(button);
    expect(invoke).toHaveBeenCalledTimes(1);
    expect(button.disabled).toBe(true);
    fail("syncthing unreachable");
    await settle();
    expect(native.uiLog).toHaveBeenCalledWith(
      "error",
      "unhandled: syncthing unreachable",
    );
    expect(button.disabled).toBe(false);
    view.rerender(
      <SyncStatusFooter overview={{ ...paused, state: "syncing" }} />,
    );
    expect(
      document.querySelector(".sync-footer-toggle")?.getAttribute("aria-label"),
    ).toBe("Posa en pausa");
    expect(
      document.querySelector<HTMLElement>(".sync-footer-toggle")?.dataset
        .tooltip,
    ).toBe("Posa en pausa");
    expect(document.body.textContent).toContain("x.pdf");
  });

  it("asks the engine to look at a stopped folder again, once at a time", async () => {
    let answer!: () => void;
    invoke.mockImplementation(
      () => new Promise<void>((resolve) => (answer = resolve)),
    );
    const stopped = {
      ...paused,
      state: "problems",
      problems: 1,
      stopped: "markerMissing",
    } as const;
    const view = render(<SyncStatusFooter overview={stopped} />);
    const retry =
      document.querySelector<HTMLButtonElement>(".sync-footer-retry")!;
    expect(retry.textContent).toBe("Torna-ho a provar");
    click(retry);
    click(retry);
    expect(invoke).toHaveBeenCalledTimes(1);
    expect(invoke).toHaveBeenCalledWith("sync_check_again");
    expect(retry.disabled).toBe(true);
    answer();
    await settle();
    expect(retry.disabled).toBe(false);
    // Item errors alone are no stopped folder: nothing to look at again.
    view.rerender(
      <SyncStatusFooter overview={{ ...stopped, stopped: null }} />,
    );
    expect(document.querySelector(".sync-footer-retry")).toBeNull();
  });

  it("counts the files missing from the folder's place, and never says to make the marker again", () => {
    const stopped = {
      ...paused,
      state: "problems",
      problems: 1,
      stopped: "markerMissing",
      missing: 213,
      movedTo: "/media/disc/EMPRESES",
    } as const;
    const reason = () =>
      document.querySelector(".sync-footer-line.sync-footer-text")?.textContent;
    const view = render(<SyncStatusFooter overview={stopped} />);
    expect(document.querySelector(".sync-footer-word")?.textContent).toBe(
      "Carpeta aturada",
    );
    expect(reason()).toBe(
      "Falten 213 fitxers a la carpeta d’empreses: són a /media/disc/EMPRESES. Quan hi tornin a ser, la sincronització continuarà.",
    );
    view.rerender(
      <SyncStatusFooter overview={{ ...stopped, missing: 1, movedTo: null }} />,
    );
    expect(reason()).toBe(
      "Falta 1 fitxer a la carpeta d’empreses. Quan hi torni a ser, la sincronització continuarà.",
    );
    expect(document.body.textContent).not.toMatch(/crear|torna-la/);
    // Looking again is still offered: once the files are back, the program makes the marker itself.
    expect(document.querySelector(".sync-footer-retry")?.textContent).toBe(
      "Torna-ho a provar",
    );
  });
});
