import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act } from "react";
import { cleanup, render, settle } from "../testing/render";

const invoke = vi.hoisted(() => vi.fn());
vi.mock("../shell/bridge", () => ({
  invoke,
  listen: vi.fn(async () => () => {}),
  inNativeWindow: () => true,
}));
const session = vi.hoisted(() => ({
  hasSession: vi.fn(),
  logout: vi.fn(),
  login: vi.fn(),
}));
vi.mock("../service/session", () => session);
const check = vi.hoisted(() => ({ startupCheck: vi.fn() }));
vi.mock("./startupCheck", () => check);
vi.mock("../screens/SetupScreen", () => ({ SetupScreen: () => <p>setup</p> }));
vi.mock("../screens/main/MainLayout", () => ({
  MainLayout: (props: {
    folderClosed?: boolean;
    onFolderClosedSeen?: () => void;
  }) => (
    <p>
      main
      {props.folderClosed && (
        <button className="closed" onClick={props.onFolderClosedSeen} />
      )}
    </p>
  ),
}));

import { App } from "./App";
import { SETUP_KEY } from "../config/setupConfig";
import { CommandFailure } from "../shell/commandFailure";

const record = {
  folderId: "f",
  folderLabel: "E",
  serverDeviceId: "S",
  path: "/p",
  deviceName: "pc",
};
const readyCalls = () =>
  invoke.mock.calls.filter(([cmd]) => cmd === "ui_ready").length;
const screen = (host: HTMLElement) =>
  host.querySelector<HTMLElement>(".app-root")!.dataset.screen;

beforeEach(() => {
  vi.useFakeTimers();
  invoke.mockResolvedValue(null);
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.clearAllMocks();
  localStorage.clear();
});

async function flushTimers() {
  await act(async () => {
    await vi.runAllTimersAsync();
  });
}

describe("App", () => {
  it("reports ready once, after the first real screen, never for loading", async () => {
    let answer!: (found: boolean) => void;
    session.hasSession.mockReturnValue(
      new Promise<boolean>((r) => (answer = r)),
    );
    const { host } = render(<App />);
    await flushTimers();
    expect(screen(host)).toBe("loading");
    expect(readyCalls()).toBe(0);
    answer(false);
    await settle();
    await flushTimers();
    expect(screen(host)).toBe("login");
    expect(readyCalls()).toBe(1);
  });

  it.each([
    { answers: [true], asked: [60_000] },
    { answers: [null], asked: [60_000] }, // no trial answered as before: nothing more to ask
    { answers: [false, true], asked: [60_000, 65_000] },
    { answers: [false, false, true], asked: [60_000, 65_000, 70_000] },
    { answers: ["fails", true], asked: [60_000, 65_000] },
  ])(
    "vouches for this start a minute after the page began, again while refused: $answers",
    async ({ answers, asked }) => {
      session.hasSession.mockResolvedValue(false);
      const left = [...answers];
      const at: number[] = [];
      const began = Date.now();
      invoke.mockImplementation(async (cmd: string) => {
        if (cmd !== "update_confirm") return null;
        at.push(Date.now() - began);
        const answer = left.shift();
        if (answer === "fails") throw new Error("channel error");
        return answer;
      });
      render(<App />);
      await act(async () => {
        await vi.advanceTimersByTimeAsync(59_999);
      });
      expect(at).toEqual([]);
      await act(async () => {
        await vi.advanceTimersByTimeAsync(15_001);
      });
      expect(at).toEqual(asked);
      await flushTimers();
      expect(at).toEqual(asked);
    },
  );

  it("a failed session check is logged and leads to the sign-in", async () => {
    session.hasSession.mockRejectedValue(
      new CommandFailure("load tokens: locked", "keyringLocked"),
    );
    const { host } = render(<App />);
    await settle();
    expect(screen(host)).toBe("login");
    expect(invoke).toHaveBeenCalledWith("ui_log", {
      level: "warn",
      message: "session check failed: load tokens: locked",
    });
  });

  it("a session with a stored record enters main and runs the check; folderMissing removes the record", async () => {
    localStorage.setItem(SETUP_KEY, JSON.stringify(record));
    session.hasSession.mockResolvedValue(true);
    let answer!: (a: string) => void;
    check.startupCheck.mockReturnValue(new Promise((r) => (answer = r)));
    const { host } = render(<App />);
    await settle();
    expect(screen(host)).toBe("main");
    expect(check.startupCheck).toHaveBeenCalledWith(record, expect.any(Function));
    answer("folderMissing");
    await settle();
    expect(screen(host)).toBe("setup");
    expect(localStorage.getItem(SETUP_KEY)).toBeNull();
  });

  it("a folder the check closed is told on the main screen until seen", async () => {
    localStorage.setItem(SETUP_KEY, JSON.stringify(record));
    session.hasSession.mockResolvedValue(true);
    check.startupCheck.mockResolvedValue("folderClosed");
    const { host } = render(<App />);
    await settle();
    expect(screen(host)).toBe("main");
    const notice = () => host.querySelector<HTMLButtonElement>(".closed");
    expect(notice()).not.toBeNull();
    check.startupCheck.mockResolvedValue("ok");
    await act(async () => notice()!.click());
    expect(notice()).toBeNull();
  });

  it("a record that is not an object counts as none: set-up without a check", async () => {
    localStorage.setItem(SETUP_KEY, "42");
    session.hasSession.mockResolvedValue(true);
    const { host } = render(<App />);
    await settle();
    expect(screen(host)).toBe("setup");
    expect(check.startupCheck).not.toHaveBeenCalled();
  });
});
