import { afterEach, describe, expect, it, vi } from "vitest";

const invoke = vi.hoisted(() =>
  vi.fn(async (..._args: unknown[]): Promise<unknown> => null),
);
vi.mock("../shell/bridge", () => ({ invoke }));
const getServerIdentity = vi.hoisted(() => vi.fn());
vi.mock("../service/endpoints", () => ({ getServerIdentity }));

import { createActivityThrottle } from "./activity";
import { detectOs, effectsFor } from "./platform";
import { loadSetupConfig, SETUP_KEY } from "../config/setupConfig";
import { startupCheck } from "./startupCheck";
import { SessionExpiredError } from "../service/errors";
import { failureText } from "../shell/failureText";
import { CommandFailure } from "../shell/commandFailure";

afterEach(() => {
  invoke.mockReset();
  invoke.mockImplementation(async () => null);
  getServerIdentity.mockReset();
  localStorage.clear();
});

describe("platform marks", () => {
  it.each([
    ["Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15) Windows", "macos"],
    ["Mozilla/5.0 (Windows NT 10.0; Win64; x64)", "windows"],
    ["Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15", "linux"],
  ])("%s is %s", (ua, os) => expect(detectOs(ua)).toBe(os));

  it.each([
    ["windows", "10.0.22000", "on"],
    ["windows", "10.0.22631.1", "on"],
    ["windows", "10.0.19045", "off"],
    ["windows", "10.0", "off"],
    ["windows", "10.0.abc", "off"],
    ["windows", undefined, "off"],
    ["macos", undefined, "on"],
    ["linux", "6.1.0", "off"],
  ] as const)("%s %s gives effects %s", (os, version, expected) =>
    expect(effectsFor(os, version)).toBe(expected),
  );
});

describe("activity throttle on the monotonic clock", () => {
  it("reports the first press, then at most once per 60 s", () => {
    let now = 5; // a monotonic clock starts near zero at page load
    const report = vi.fn();
    const onInput = createActivityThrottle(report, () => now);
    onInput();
    now += 59_999;
    onInput();
    expect(report).toHaveBeenCalledTimes(1);
    now += 1;
    onInput();
    expect(report).toHaveBeenCalledTimes(2);
  });
});

describe("stored set-up record", () => {
  it.each([
    ["missing", null, null],
    ["empty", "", null],
    ["not JSON", "{", null],
    ["null", "null", null],
    ["a number", "42", null],
    ["a text", '"x"', null],
    ["a list", "[1]", null],
    ["an object, taken as it is", '{"folderId":"f"}', { folderId: "f" }],
  ])("%s", (_, text, expected) => {
    if (text !== null) localStorage.setItem(SETUP_KEY, text);
    expect(loadSetupConfig()).toEqual(expected);
  });
});

describe("start-up check", () => {
  const config = {
    folderId: "comp",
    folderLabel: "EMPRESES",
    serverDeviceId: "SRV",
    path: "/p",
    deviceName: "pc",
  };
  const logs = () =>
    invoke.mock.calls
      .filter(([cmd]) => cmd === "ui_log")
      .map(([, args]) => args);
  const sent = () =>
    invoke.mock.calls.map(([cmd]) => cmd).filter((cmd) => cmd !== "ui_log");

  function engine(answers: Record<string, unknown>) {
    invoke.mockImplementation(async (cmd: unknown) => {
      const answer = answers[cmd as string];
      if (answer instanceof CommandFailure) throw answer;
      if (answer instanceof Error) throw new CommandFailure(answer.message);
      return answer ?? null;
    });
  }

  it("all well: refreshes the server's addresses and answers ok", async () => {
    getServerIdentity.mockResolvedValue({
      deviceId: "SRV",
      addresses: null,
      folderId: "comp",
      folderLabel: "E",
    });
    await expect(startupCheck(config)).resolves.toBe("ok");
    expect(sent()).toEqual([
      "st_ensure_running",
      "st_folder_status",
      "st_add_server_device",
    ]);
    expect(invoke).toHaveBeenCalledWith("st_folder_status", {
      folderId: "comp",
    });
    expect(invoke).toHaveBeenCalledWith("st_add_server_device", {
      deviceId: "SRV",
      name: "Durnavel",
      addresses: [],
    });
    expect(logs()).toEqual([]);
  });

  const ENDED =
    "El canvi d’ubicació de la carpeta es va interrompre i s’ha desfet. Tots els fitxers continuen a /e.";
  it.each([
    [{ closedFolders: ["/home/anna/Empreses"] }, "folderClosed", []],
    [{ closedFolders: [] }, "ok", []],
    [null, "ok", []],
    [{ folderMoveEnded: ENDED }, "ok", [ENDED]],
    [
      { closedFolders: ["/e"], folderMoveEnded: ENDED },
      "folderClosed",
      [ENDED],
    ],
    [{ folderMoveEnded: 3 }, "ok", []],
  ])(
    "the engine's start answering %j: %s, the check goes on",
    async (answer, expected, told) => {
      engine({ st_ensure_running: answer });
      getServerIdentity.mockResolvedValue({
        deviceId: "SRV",
        folderId: "comp",
        folderLabel: "E",
      });
      const moveEnded = vi.fn();
      await expect(startupCheck(config, moveEnded)).resolves.toBe(expected);
      expect(moveEnded.mock.calls.map((c) => c[0])).toEqual(told);
      expect(sent()).toEqual([
        "st_ensure_running",
        "st_folder_status",
        "st_add_server_device",
      ]);
    },
  );

  it("an engine that does not start: logged, ok, nothing further", async () => {
    engine({
      st_ensure_running: new Error("Syncthing did not become ready in time"),
    });
    await expect(startupCheck(config)).resolves.toBe("ok");
    expect(sent()).toEqual(["st_ensure_running"]);
    expect(logs()).toEqual([
      {
        level: "warn",
        message:
          "syncthing did not start: Syncthing did not become ready in time",
      },
    ]);
  });

  // Decided on the failure's kind: a reworded text decides the same, and a text that merely mentions 404
  // decides nothing.
  it.each([
    ["syncthing returned 404 Not Found"],
    ["la carpeta no és al motor"],
  ])("a folder the engine lacks (%s): folderMissing, logged", async (text) => {
    engine({ st_folder_status: new CommandFailure(text, "notFound") });
    await expect(startupCheck(config)).resolves.toBe("folderMissing");
    expect(logs()).toEqual([
      {
        level: "warn",
        message: "syncthing has no folder comp; setting up again",
      },
    ]);
    expect(getServerIdentity).not.toHaveBeenCalled();
  });

  it.each([
    [new CommandFailure("syncthing returned 404 Not Found", "other")],
    [
      new CommandFailure(
        "syncthing returned 404 Not Found",
        "engineUnreachable",
      ),
    ],
  ])(
    "a failure of another kind is no missing folder, whatever its text",
    async (failure) => {
      engine({ st_folder_status: failure });
      getServerIdentity.mockResolvedValue({
        deviceId: "NEW",
        folderId: "c",
        folderLabel: "E",
      });
      await expect(startupCheck(config)).resolves.toBe("ok");
      expect(logs()).toEqual([]);
    },
  );

  it.each([
    [
      "another server",
      () =>
        getServerIdentity.mockResolvedValue({
          deviceId: "NEW",
          folderId: "c",
          folderLabel: "E",
        }),
    ],
    [
      "an expired session",
      () => getServerIdentity.mockRejectedValue(new SessionExpiredError()),
    ],
  ])("%s: no device update, still ok", async (_, arrange) => {
    engine({
      st_folder_status: new Error(
        "syncthing returned 500 Internal Server Error",
      ),
    });
    arrange();
    await expect(startupCheck(config)).resolves.toBe("ok");
    expect(sent()).toEqual(["st_ensure_running", "st_folder_status"]);
    expect(logs()).toEqual([]);
  });
});

describe("failure text", () => {
  it.each([
    ["plain", "plain"],
    [new TypeError("bad"), "TypeError: bad"],
    [
      new CommandFailure("syncthing unreachable: refused", "engineUnreachable"),
      "syncthing unreachable: refused",
    ],
    [new SessionExpiredError(), "SessionExpiredError: Session expired"],
    [42, "42"],
  ])("%s", (reason, expected) => expect(failureText(reason)).toBe(expected));
});
