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

function showSettings(over: { onReconfigure?: () => void } = {}) {
  render(
    <SettingsView
      config={config}
      onError={vi.fn()}
      onMoveStopped={vi.fn()}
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
  async function change(path: string | null) {
    picked.path = path;
    const onChange = vi.fn();
    const onError = vi.fn();
    const onMoveStopped = vi.fn();
    render(
      <AdvancedSettings
        config={config}
        onConfigChange={onChange}
        onError={onError}
        onMoveStopped={onMoveStopped}
      />,
    );
    await settle();
    click(button("Canvia"));
    await settle();
    return { onChange, onError, onMoveStopped };
  }
  it("the same folder or a cancelled dialog asks nothing", async () => {
    await change(config.path);
    expect(document.querySelector("[role=dialog]")).toBeNull();
    cleanup();
    await change(null);
    expect(document.querySelector("[role=dialog]")).toBeNull();
  });
  it("asks in Catalan for the place, and the confirmation names it", async () => {
    await change("/mnt/nou");
    expect(picked.options).toMatchObject({
      title: "Tria la nova ubicació de la carpeta",
      defaultPath: config.path,
    });
    expect(
      document.querySelector("[role=dialog] .confirm-detail")?.textContent,
    ).toBe("Nova ubicació: /mnt/nou");
  });
  it("says the files will be moved there, and whether a place others can open will be closed to them", async () => {
    const places: Record<string, string> = {
      "/mnt/oberta": "closable",
      "/mnt/d-un-altre": "staysOpen",
    };
    commands.folder_privacy = ({ path }) => places[String(path)] ?? "private";
    const inDialog = (selector: string) =>
      document.querySelector(`[role=dialog] ${selector}`)?.textContent;
    const cases: [string, string | undefined][] = [
      [
        "/mnt/oberta",
        "Altres usuaris d’aquest ordinador poden obrir la carpeta triada. En continuar, només hi podràs entrar tu.",
      ],
      [
        "/mnt/d-un-altre",
        "Altres usuaris d’aquest ordinador poden obrir la carpeta triada i Durnavel Sync no la pot tancar: hi podran veure els documents de les empreses. Si vols que només hi entris tu, tria’n una altra.",
      ],
      ["/mnt/nou", undefined],
    ];
    for (const [place, note] of cases) {
      cleanup();
      await change(place);
      expect(inDialog(".confirm-path")).toBe(place);
      expect(inDialog(".confirm-description")).toBe(
        "Els fitxers de la carpeta es mouran a la nova ubicació. Mentre es moguin, la sincronització quedarà aturada.",
      );
      expect(inDialog(".folder-open-note")).toBe(note);
    }
  });
  it("sends the whole change as one command and stores the new path, without a message", async () => {
    const { onChange, onError } = await change("/mnt/nou");
    click(button("Desa"));
    await settle();
    const engine = bridge.current.invoke.mock.calls.filter((c) =>
      String(c[0]).startsWith("st_set_folder"),
    );
    // The native side pauses and resumes the folder itself, exactly when it ran before.
    expect(engine).toEqual([
      ["st_set_folder_path", { folderId: "F", path: "/mnt/nou" }],
    ]);
    expect(onChange).toHaveBeenCalledWith({ ...config, path: "/mnt/nou" });
    expect(JSON.parse(localStorage.getItem("durnavel-sync.setup")!).path).toBe(
      "/mnt/nou",
    );
    expect(onError).not.toHaveBeenCalled();
    expect(document.querySelector("[role=dialog]")).toBeNull();
    expect(
      bridge.current.invoke.mock.calls
        .filter((c) => c[0] === "set_ui_busy")
        .map((c) => c[1]),
    ).toEqual([{ busy: true }, { busy: false }]);
  });
  it("shows how far the files are compared, then moved, while the change runs, and stops listening after", async () => {
    let finish = (_: unknown) => {};
    commands.st_set_folder_path = () =>
      new Promise((resolve) => (finish = resolve));
    await change("/mnt/nou");
    click(button("Desa"));
    await settle();
    const shown = async (progress: object) => {
      bridge.current.emit("folder:moving", progress);
      await settle();
      return document.querySelector("[role=dialog] [role=status]")?.textContent;
    };
    expect(await shown({ phase: "comparing", done: 0, total: 250_000 })).toBe(
      "S’estan comparant els fitxers: 0 de 250.000",
    );
    expect(await shown({ phase: "moving", done: 1200, total: 3400 })).toBe(
      "S’estan movent els fitxers: 1.200 de 3.400",
    );
    finish(null);
    await settle();
    expect(bridge.current.listeners("folder:moving")).toBe(0);

    // A second change starts from nothing, not from the first one's last count.
    picked.path = "/mnt/altre";
    click(button("Canvia"));
    await settle();
    click(button("Desa"));
    await settle();
    expect(
      document.querySelector("[role=dialog] [role=status]")?.textContent,
    ).toBeUndefined();
    expect(await shown({ phase: "moving", done: 1, total: 2 })).toBe(
      "S’estan movent els fitxers: 1 de 2",
    );
  });
  it("shows a big file's bytes as a bar while it moves", async () => {
    commands.st_set_folder_path = () => new Promise(() => {});
    await change("/mnt/nou");
    click(button("Desa"));
    await settle();
    bridge.current.emit("folder:moving", {
      phase: "moving",
      done: 0,
      total: 1,
      bytesDone: 100,
      bytesTotal: 400,
    });
    await settle();
    const bar = document.querySelector<HTMLProgressElement>(
      "[role=dialog] progress",
    );
    expect([bar?.max, bar?.value]).toEqual([400, 100]);
  });
  it("a failing path change keeps the dialog and the stored path", async () => {
    commands.st_set_folder_path = () =>
      Promise.reject(new CommandFailure("No s'ha pogut canviar la ruta"));
    const { onChange, onError } = await change("/mnt/nou");
    click(button("Desa"));
    await settle();
    expect(onError).toHaveBeenCalledWith("No s'ha pogut canviar la ruta");
    expect(onChange).not.toHaveBeenCalled();
    expect(document.querySelector("[role=dialog]")).not.toBeNull();
  });
  // What the user is told once the change is over: moved, nothing; moved with files saved at the old place
  // meanwhile, a lasting notice at the new place; refused, the message line and the dialog stays with the
  // focus inside it; stopped part-way, a lasting notice.
  const NAME_TAKEN = new CommandFailure(
    "La nova ubicació ja té «nota.txt» amb un contingut diferent. No s’ha mogut cap fitxer.",
  );
  const HALF_DONE = new CommandFailure(
    "No s’han pogut moure tots els fitxers (no queda espai al disc). Una part és a /a i l’altra a /b.",
    "moveStopped",
  );
  it.each`
    outcome           | answer                                     | failure       | notice                                                                                                                                                                                                                                                                              | error
    ${"moved"}        | ${null}                                    | ${null}       | ${[]}                                                                                                                                                                                                                                                                               | ${[]}
    ${"moved, saved"} | ${{ savedMeanwhile: 2 }}                   | ${null}       | ${[["Fitxers desats mentre es movia la carpeta, i portats també a la nova ubicació: 2.", "/mnt/nou"]]}                                                                                                                                                                              | ${[]}
    ${"moved, kept"}  | ${{ savedMeanwhile: 1, keptBehind: 1200 }} | ${null}       | ${[["Fitxers desats mentre es movia la carpeta, i portats també a la nova ubicació: 1. Fitxers desats mentre es movia la carpeta que no s’han pogut portar a la nova ubicació, perquè ja hi tenia un fitxer amb el mateix nom: 1.200. Continuen a /home/e/EMPRESES.", "/mnt/nou"]]} | ${[]}
    ${"refused"}      | ${null}                                    | ${NAME_TAKEN} | ${[]}                                                                                                                                                                                                                                                                               | ${[[NAME_TAKEN.text]]}
    ${"stopped"}      | ${null}                                    | ${HALF_DONE}  | ${[[HALF_DONE.text]]}                                                                                                                                                                                                                                                               | ${[]}
  `(
    "$outcome: told as it happened",
    async ({ answer, failure, notice, error }) => {
      commands.st_set_folder_path = () =>
        failure ? Promise.reject(failure) : Promise.resolve(answer);
      const { onError, onMoveStopped } = await change("/mnt/nou");
      click(button("Desa"));
      await settle();
      expect(onMoveStopped.mock.calls).toEqual(notice);
      expect(onError.mock.calls).toEqual(error);
      const dialog = document.querySelector("[role=dialog]");
      expect(dialog !== null).toBe(failure !== null);
      if (dialog) expect(dialog.contains(document.activeElement)).toBe(true);
    },
  );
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
        config={config}
        onConfigChange={vi.fn()}
        onError={onError}
        onMoveStopped={vi.fn()}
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
