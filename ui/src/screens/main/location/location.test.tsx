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

import { act } from "react";
import { CommandFailure } from "../../../shell/commandFailure";
import { cleanup, click, render, settle } from "../../../testing/render";
import { LocationChange } from "./LocationChange";

const PLACE = "/home/e/EMPRESES";
let commands: Record<string, (args: Record<string, unknown>) => unknown>;
beforeEach(() => {
  bridge.current = createFakeBridge();
  commands = {};
  bridge.current.invoke.mockImplementation(
    async (name: string, args?: unknown) => {
      const command = commands[name];
      return command ? command((args ?? {}) as Record<string, unknown>) : null;
    },
  );
});
afterEach(cleanup);

const button = (label: string) =>
  [...document.querySelectorAll("button")].find(
    (b) => b.textContent === label,
  ) ?? null;
const inDialog = (selector: string) =>
  document.querySelector(`[role=dialog] ${selector}`)?.textContent;

// The control drawn for the folder at `place`, the picker answering `path`, and "Canvia" pressed.
async function change(path: string | null, place: string | null = PLACE) {
  picked.path = path;
  const onError = vi.fn();
  const onOutcome = vi.fn();
  render(
    <LocationChange
      folderId="F"
      place={place}
      onError={onError}
      onOutcome={onOutcome}
    />,
  );
  click(button("Canvia"));
  await settle();
  return { onError, onOutcome };
}

describe("the location change", () => {
  it("asks in Catalan for the place, starting at the folder's, and the confirmation names the one chosen", async () => {
    await change("/mnt/nou");
    expect(picked.options).toMatchObject({
      title: "Tria la nova ubicació de la carpeta",
      defaultPath: PLACE,
    });
    expect(inDialog(".confirm-detail")).toBe("Nova ubicació: /mnt/nou");
  });

  it.each`
    what                        | path           | place
    ${"the folder's own place"} | ${PLACE}       | ${PLACE}
    ${"it with a slash"}        | ${PLACE + "/"} | ${PLACE}
    ${"a cancelled picker"}     | ${null}        | ${PLACE}
  `("$what asks nothing", async ({ path, place }) => {
    await change(path, place);
    expect(document.querySelector("[role=dialog]")).toBeNull();
  });

  it("while the folder's place is not known, there is nothing to change from", async () => {
    await change("/mnt/nou", null);
    expect(button("Canvia")?.disabled).toBe(true);
    expect(document.querySelector("[role=dialog]")).toBeNull();
  });

  it("says the files will be moved there, and whether a place others can open will be closed to them", async () => {
    const places: Record<string, string> = {
      "/mnt/oberta": "closable",
      "/mnt/d-un-altre": "staysOpen",
    };
    commands.folder_privacy = ({ path }) => places[String(path)] ?? "private";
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
      expect(
        document.querySelectorAll("[role=dialog] .folder-open-note").length,
      ).toBe(note ? 1 : 0);
    }
  });

  it("sends the whole change as one command, busy while it runs, and tells the move from the folder's place", async () => {
    const { onOutcome, onError } = await change("/mnt/nou");
    click(button("Desa"));
    await settle();
    const engine = bridge.current.invoke.mock.calls.filter((c) =>
      String(c[0]).startsWith("st_set_folder"),
    );
    // The native side pauses and resumes the folder itself, exactly when it ran before.
    expect(engine).toEqual([
      ["st_set_folder_path", { folderId: "F", path: "/mnt/nou" }],
    ]);
    expect(onOutcome.mock.calls).toEqual([
      [{ kind: "moved", answer: null, from: PLACE }],
    ]);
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
      act(() => bridge.current.emit("folder:moving", progress));
      await settle();
      return inDialog("[role=status]");
    };
    expect(await shown({ phase: "comparing", done: 0, total: 250_000 })).toBe(
      "S’estan comparant els fitxers: 0 de 250.000",
    );
    expect(await shown({ phase: "moving", done: 1200, total: 3400 })).toBe(
      "S’estan movent els fitxers: 1.200 de 3.400",
    );
    act(() =>
      bridge.current.emit("folder:moving", {
        phase: "moving",
        done: 0,
        total: 1,
        bytesDone: 100,
        bytesTotal: 400,
      }),
    );
    await settle();
    const bar = document.querySelector<HTMLProgressElement>(
      "[role=dialog] progress",
    );
    expect([bar?.max, bar?.value]).toEqual([400, 100]);
    finish(null);
    await settle();
    expect(bridge.current.listeners("folder:moving")).toBe(0);

    // A second change starts from nothing, not from the first one's last count.
    picked.path = "/mnt/altre";
    click(button("Canvia"));
    await settle();
    click(button("Desa"));
    await settle();
    expect(inDialog("[role=status]")).toBeUndefined();
    expect(await shown({ phase: "moving", done: 1, total: 2 })).toBe(
      "S’estan movent els fitxers: 1 de 2",
    );
  });

  // What the user is told once the change is over: moved, the outcome with what became of files saved
  // meanwhile; refused, the message line and the dialog stays with the focus inside it; stopped part-way,
  // the outcome that keeps its notice.
  const NAME_TAKEN = new CommandFailure(
    "La nova ubicació ja té «nota.txt» amb un contingut diferent. No s’ha mogut cap fitxer.",
  );
  const HALF_DONE = new CommandFailure(
    "No s’han pogut moure tots els fitxers (no queda espai al disc). Una part és a /a i l’altra a /b.",
    "moveStopped",
  );
  it.each`
    outcome           | answer                   | failure       | told                                                               | error
    ${"moved, saved"} | ${{ savedMeanwhile: 2 }} | ${null}       | ${[{ kind: "moved", answer: { savedMeanwhile: 2 }, from: PLACE }]} | ${[]}
    ${"refused"}      | ${null}                  | ${NAME_TAKEN} | ${[]}                                                              | ${[NAME_TAKEN.text]}
    ${"stopped"}      | ${null}                  | ${HALF_DONE}  | ${[{ kind: "stopped", text: HALF_DONE.text }]}                     | ${[]}
  `(
    "$outcome: told as it happened",
    async ({ answer, failure, told, error }) => {
      commands.st_set_folder_path = () =>
        failure ? Promise.reject(failure) : Promise.resolve(answer);
      const { onError, onOutcome } = await change("/mnt/nou");
      click(button("Desa"));
      await settle();
      expect(onOutcome.mock.calls.map((c) => c[0])).toEqual(told);
      expect(onError.mock.calls.map((c) => c[0])).toEqual(error);
      const dialog = document.querySelector("[role=dialog]");
      expect(dialog !== null).toBe(failure !== null);
      if (dialog) expect(dialog.contains(document.activeElement)).toBe(true);
    },
  );
});
