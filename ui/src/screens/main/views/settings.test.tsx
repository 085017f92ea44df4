import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createFakeBridge } from "../../../testing/fakeBridge";

const bridge = vi.hoisted(() => ({
  current: null as never as ReturnType<typeof createFakeBridge>,
}));
vi.mock("../../../shell/bridge", () => ({
  invoke: (...a: unknown[]) =>
    (bridge.current.invoke as (...x: unknown[]) => unknown)(...a),
  listen: (...a: unknown[]) =>
    (bridge.current.listen as (...x: unknown[]) => unknown)(...a),
}));
const picked = vi.hoisted(() => ({
  path: null as string | null,
  options: undefined as unknown,
}));
vi.mock("../../../shell/dialog", () => ({
  open: async (options: unknown) => {
    picked.options = options;
    return picked.path;
  },
}));
const service = vi.hoisted(() => ({ renameDevice: vi.fn() }));
vi.mock("../../../service/endpoints", () => service);

import { ApiError } from "../../../service/errors";
import { CommandFailure } from "../../../shell/commandFailure";
import {
  cleanup,
  click,
  press,
  render,
  settle,
  type,
} from "../../../testing/render";
import { AdvancedSettings } from "./AdvancedSettings";
import { DeviceNameEditor } from "./DeviceNameEditor";
import { SettingsView } from "./SettingsView";

const config = {
  folderId: "F",
  folderLabel: "E",
  serverDeviceId: "S",
  path: "/home/e/EMPRESES",
  deviceName: "portatil",
};
let commands: Record<string, (args: Record<string, unknown>) => unknown>;
beforeEach(() => {
  bridge.current = createFakeBridge();
  commands = { st_my_id: () => "ME", st_get_ignores: () => [] };
  bridge.current.invoke.mockImplementation(
    async (name: string, args?: unknown) => {
      const command = commands[name];
      return command ? command((args ?? {}) as Record<string, unknown>) : null;
    },
  );
  service.renameDevice.mockReset();
  localStorage.clear();
});
afterEach(cleanup);

function showSettings(
  over: {
    onReconfigure?: () => void;
    onLocationOutcome?: (outcome: unknown) => void;
  } = {},
) {
  render(
    <SettingsView
      config={config}
      onError={vi.fn()}
      onLocationOutcome={vi.fn()}
      onConfigChange={vi.fn()}
      onLoggedOut={vi.fn()}
      onSessionExpired={vi.fn()}
      onReconfigure={vi.fn()}
      {...over}
    />,
  );
}

const names = () => bridge.current.invoke.mock.calls.map((c) => c[0]);
const button = (label: string) =>
  [...document.querySelectorAll("button")].find(
    (b) => b.textContent === label,
  ) ?? null;

describe("device name", () => {
  async function rename(typed: string) {
    const onChange = vi.fn();
    render(
      <DeviceNameEditor
        config={config}
        onConfigChange={onChange}
        onSessionExpired={vi.fn()}
      />,
    );
    click(button("Canvia"));
    type(document.getElementById("device-name"), typed);
    press("Enter", document.getElementById("device-name")!);
    await settle();
    return onChange;
  }
  it.each(["portatil", "   "])(
    "closes without sending for %j",
    async (typed) => {
      const onChange = await rename(typed);
      expect([
        service.renameDevice.mock.calls.length,
        onChange.mock.calls.length,
      ]).toEqual([0, 0]);
      expect(document.getElementById("device-name")).toBeNull();
    },
  );
  it("sends the trimmed name to the service first, then the engine, then stores it", async () => {
    const onChange = await rename("  Despatx 2 ");
    expect(service.renameDevice).toHaveBeenCalledWith("ME", "Despatx 2");
    expect(bridge.current.invoke).toHaveBeenCalledWith("st_set_device_name", {
      name: "Despatx 2",
    });
    expect(onChange).toHaveBeenCalledWith({
      ...config,
      deviceName: "Despatx 2",
    });
    expect(
      JSON.parse(localStorage.getItem("durnavel-sync.setup")!).deviceName,
    ).toBe("Despatx 2");
  });
  it("shows the service's refusal and keeps the engine's name", async () => {
    service.renameDevice.mockRejectedValue(
      new ApiError(404, "Aquest ordinador no està registrat a Durnavel."),
    );
    await rename("Nou");
    expect(document.querySelector(".settings-error")?.textContent).toBe(
      "Aquest ordinador no està registrat a Durnavel.",
    );
    expect(names()).not.toContain("st_set_device_name");
  });
});

describe("folder location", () => {
  const ENGINE_PLACE = "/mnt/nou";
  const overview = (folderPath: string | null) => ({
    state: folderPath ? "upToDate" : "starting",
    toDownload: 0,
    toUpload: 0,
    problems: 0,
    currentFile: null,
    folderPath,
    folderId: folderPath ? "F" : null,
    checkedAt: 1,
    stopped: null,
  });
  const row = (label: string) =>
    [...document.querySelectorAll(".settings-row")]
      .find(
        (r) => r.querySelector(".settings-row-label")?.textContent === label,
      )
      ?.querySelector(".settings-row-value")?.textContent ?? null;
  const rows = () => [row("Ubicació"), row("Canvia la ubicació de la carpeta")];
  const change = () =>
    [
      ...document.querySelectorAll<HTMLButtonElement>(
        ".settings-advanced button",
      ),
    ].find((b) => b.textContent === "Canvia");
  async function settingsOver(place: string | null) {
    commands.sync_overview = () => overview(place);
    const onLocationOutcome = vi.fn();
    showSettings({ onLocationOutcome });
    await settle();
    click(button("Opcions avançades"));
    await settle();
    return onLocationOutcome;
  }

  // A move the next start ended leaves the stored set-up naming the old place: the rows name the engine's,
  // and the old place chosen again is a move back.
  it("both rows name where the engine works, and the set-up's old place chosen again moves back there", async () => {
    const onLocationOutcome = await settingsOver(ENGINE_PLACE);
    expect(rows()).toEqual([ENGINE_PLACE, ENGINE_PLACE]);
    picked.path = config.path;
    click(change()!);
    await settle();
    expect(picked.options).toMatchObject({ defaultPath: ENGINE_PLACE });
    expect(
      document.querySelector("[role=dialog] .confirm-path")?.textContent,
    ).toBe(config.path);
    click(button("Desa"));
    await settle();
    expect(
      bridge.current.invoke.mock.calls.filter(
        (c) => c[0] === "st_set_folder_path",
      ),
    ).toEqual([["st_set_folder_path", { folderId: "F", path: config.path }]]);
    expect(onLocationOutcome).toHaveBeenCalledWith({
      kind: "moved",
      answer: null,
      from: ENGINE_PLACE,
    });
    act(() => bridge.current.emit("sync:overview", overview(config.path)));
    expect(rows()).toEqual([config.path, config.path]);
  });

  it("before the engine says, the rows say it is being read; an overview without the place keeps the last one", async () => {
    await settingsOver(null);
    expect(rows()).toEqual(["Carregant…", "Carregant…"]);
    expect(change()?.disabled).toBe(true);
    act(() => bridge.current.emit("sync:overview", overview(ENGINE_PLACE)));
    expect(rows()).toEqual([ENGINE_PLACE, ENGINE_PLACE]);
    act(() => bridge.current.emit("sync:overview", overview(null)));
    expect(rows()).toEqual([ENGINE_PLACE, ENGINE_PLACE]);
    expect(change()?.disabled).toBe(false);
  });
});

describe("start at logon", () => {
  it("a press while the change is under way is not a second change; the next press turns it back", async () => {
    let written = () => {};
    commands["plugin:autostart|is_enabled"] = () => true;
    commands["plugin:autostart|disable"] = () =>
      new Promise<null>((resolve) => (written = () => resolve(null)));
    showSettings();
    await settle();
    const toggle = () =>
      document.querySelector(
        '[role=switch][aria-label="Obre l’aplicació en iniciar sessió"]',
      )!;
    const changes = () =>
      names().filter(
        (n) =>
          n === "plugin:autostart|enable" || n === "plugin:autostart|disable",
      );
    click(toggle());
    click(toggle());
    expect([changes(), toggle().getAttribute("aria-checked")]).toEqual([
      ["plugin:autostart|disable"],
      "true",
    ]);
    written();
    await settle();
    expect(toggle().getAttribute("aria-checked")).toBe("false");
    click(toggle());
    await settle();
    expect([changes(), toggle().getAttribute("aria-checked")]).toEqual([
      ["plugin:autostart|disable", "plugin:autostart|enable"],
      "true",
    ]);
  });
});

describe("ignore patterns", () => {
  async function save(failure: unknown) {
    commands.st_get_ignores = () => ["*.tmp"];
    commands.st_set_ignores = () => Promise.reject(failure);
    const onError = vi.fn();
    render(
      <AdvancedSettings
        folderId={config.folderId}
        place={config.path}
        stoppedByIgnores={false}
        onError={onError}
        onLocationOutcome={vi.fn()}
      />,
    );
    await settle();
    type(document.getElementById("ignores"), "[abc");
    click(button("Desa"));
    await settle();
    return onError;
  }
  it.each([
    // The engine refused the list and kept the one it had: the settings' own text naming the pattern it
    // refused, never the engine's English, whatever the words.
    [
      new CommandFailure(
        'syncthing refused the ignore patterns: invalid pattern "[abc" in ignore file: parse error',
        "ignoresRefused",
        "[abc",
      ),
      "No s’ha desat la llista: el patró «[abc» no és vàlid. Es manté la llista anterior.",
    ],
    [
      new CommandFailure("patterns refused", "ignoresRefused"),
      "No s’ha desat la llista: té un patró que no és vàlid. Es manté la llista anterior.",
    ],
    // Any other failure shows its own text, which is the user's.
    [
      new CommandFailure("Syncthing no respon", "engineUnreachable"),
      "Syncthing no respon",
    ],
    [
      "Syncthing no s’ha iniciat mai en aquesta sessió",
      "Syncthing no s’ha iniciat mai en aquesta sessió",
    ],
    [{ odd: true }, "No s’ha pogut completar l’operació. Torna-ho a provar."],
  ])("a failure %j shows %j and keeps the text", async (failure, shown) => {
    const onError = await save(failure);
    expect(onError).toHaveBeenCalledWith(shown);
    expect(bridge.current.invoke).toHaveBeenCalledWith("st_set_ignores", {
      folderId: "F",
      patterns: ["[abc"],
    });
    expect(
      (document.getElementById("ignores") as HTMLTextAreaElement).value,
    ).toBe("[abc");
  });
});

// The line the engine refused is marked in the editor: from the engine's words on the list it holds (a file
// written by hand), read when the editor opens and again when the folder stops or runs again for its list,
// and from a save the engine refused; the mark goes with the line once it is mended.
describe("the refused ignore line", () => {
  const area = () => document.getElementById("ignores") as HTMLTextAreaElement;
  const marked = () =>
    [...document.querySelectorAll(".ignore-line-refused")].map(
      (line) => line.textContent,
    );
  const note = () => document.getElementById("ignores-refused")?.textContent;
  const refusedWords = (quoted: string) =>
    `invalid pattern ${quoted} in ignore file: syntax error in pattern`;
  function show(stoppedByIgnores: boolean) {
    const props = {
      folderId: config.folderId,
      place: config.path,
      onError: vi.fn(),
      onLocationOutcome: vi.fn(),
    };
    const drawn = render(
      <AdvancedSettings {...props} stoppedByIgnores={stoppedByIgnores} />,
    );
    return (stopped: boolean) =>
      drawn.rerender(
        <AdvancedSettings {...props} stoppedByIgnores={stopped} />,
      );
  }

  it("marks the line the engine names, described and reachable from the keyboard", async () => {
    commands.st_get_ignores = () => ["*.tmp", "", "(?i)[abc", "*.bak"];
    commands.st_get_ignores_error = () => refusedWords('"(?i)[abc"');
    show(true);
    await settle();
    expect(marked()).toEqual(["(?i)[abc"]);
    expect(area().getAttribute("aria-invalid")).toBe("true");
    expect(area().getAttribute("aria-describedby")).toBe("ignores-refused");
    expect(note()).toBe("El patró «(?i)[abc» de la línia 3 no és vàlid.");
    click(button("Ves a la línia"));
    expect(document.activeElement).toBe(area());
    expect(area().value.slice(area().selectionStart, area().selectionEnd)).toBe(
      "(?i)[abc",
    );

    // Mended in the editor: nothing is marked, though the engine has not read it yet.
    type(area(), "*.tmp\n\n(?i)[abc]\n*.bak");
    expect(marked()).toEqual([]);
    expect(area().getAttribute("aria-invalid")).toBe(null);
    expect(note()).toBe(undefined);
  });

  it.each([
    // A list the engine reads: nothing said.
    [null, [], null],
    ["", [], null],
    // Words that name no line (a missing "#include" file): the list is told unreadable, no line marked.
    [
      "failed to load include file absent: no such file",
      [],
      "Aquesta llista no es pot llegir. Revisa-la i desa-la.",
    ],
    // A failed read of the words marks nothing.
    [() => Promise.reject(new CommandFailure("El motor no respon")), [], null],
  ])("the engine saying %j marks %j", async (words, lines, told) => {
    commands.st_get_ignores = () => ["*.tmp", "#include absent"];
    commands.st_get_ignores_error =
      typeof words === "function" ? words : () => words;
    show(false);
    await settle();
    expect([marked(), note() ?? null]).toEqual([lines, told]);
    expect(area().getAttribute("aria-invalid")).toBe(told ? "true" : null);
  });

  it("follows the folder stopping and running again for a file written by hand", async () => {
    let file = ["*.tmp"];
    let words: string | null = null;
    commands.st_get_ignores = () => file;
    commands.st_get_ignores_error = () => words;
    const stopped = show(false);
    await settle();
    expect([area().value, marked()]).toEqual(["*.tmp", []]);

    file = ["*.tmp", "[abc"];
    words = refusedWords('"[abc"');
    stopped(true);
    await settle();
    expect([area().value, marked()]).toEqual(["*.tmp\n[abc", ["[abc"]]);

    // Mended by hand while the user was typing in the editor: the typed text stays, the mark goes.
    type(area(), "*.tmp\n[abc\n*.doc");
    file = ["*.tmp"];
    words = null;
    stopped(false);
    await settle();
    expect([area().value, marked()]).toEqual(["*.tmp\n[abc\n*.doc", []]);
  });

  it("marks the line of a save the engine refused, until the list is saved", async () => {
    commands.st_get_ignores = () => ["*.tmp"];
    commands.st_get_ignores_error = () => null;
    let answer: () => unknown = () =>
      Promise.reject(
        new CommandFailure(
          `syncthing refused the ignore patterns: ${refusedWords('"[abc"')}`,
          "ignoresRefused",
          "[abc",
        ),
      );
    commands.st_set_ignores = () => answer();
    show(false);
    await settle();
    type(area(), "*.tmp\n  [abc  \n*.bak");
    click(button("Desa"));
    await settle();
    expect(marked()).toEqual(["  [abc  "]);
    expect(note()).toBe("El patró «[abc» de la línia 2 no és vàlid.");

    answer = () => null;
    click(button("Desa"));
    await settle();
    expect(marked()).toEqual([]);
  });
});

// A build that cannot update itself (a development build, one installed elsewhere) fails its check like
// any other: the note is the generic text, as the README says.
describe("update check", () => {
  it.each([
    [() => null, "Tens l’última versió"],
    [
      () =>
        Promise.reject(
          "this build cannot update itself: it is not a per-user installation",
        ),
      "No s’ha pogut completar l’operació. Torna-ho a provar.",
    ],
  ])("%#: the note says %j", async (answer, note) => {
    commands.update_now = answer;
    showSettings();
    await settle();
    click(button("Comprova si hi ha actualitzacions"));
    await settle();
    expect(document.body.textContent).toContain(note);
  });
});

describe("set up again", () => {
  // A removed folder loses the engine's index, and set up again in the same place every file went to the
  // office as a new version: the folder is paused instead, and the set-up decides what becomes of it.
  it("pauses the folder, keeps it in the engine, forgets the set-up and leaves for it", async () => {
    const onReconfigure = vi.fn();
    localStorage.setItem("durnavel-sync.setup", JSON.stringify(config));
    showSettings({ onReconfigure });
    await settle();
    click(button("Reconfigura"));
    click(
      [...document.querySelectorAll("[role=dialog] button")].find(
        (b) => b.textContent === "Reconfigura",
      )!,
    );
    await settle();
    expect(bridge.current.invoke).toHaveBeenCalledWith("st_set_folder_paused", {
      folderId: "F",
      paused: true,
    });
    expect(names()).not.toContain("st_remove_folder");
    expect(localStorage.getItem("durnavel-sync.setup")).toBeNull();
    expect(onReconfigure).toHaveBeenCalledTimes(1);
  });
});
