import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  byText,
  cleanup,
  click,
  render,
  settle,
  type,
} from "../testing/render";

const login = vi.hoisted(() => vi.fn());
vi.mock("../service/session", () => ({ login }));
const invoke = vi.hoisted(() => vi.fn());
vi.mock("../shell/bridge", () => ({
  invoke,
  listen: vi.fn(async () => () => {}),
}));
const facilities = vi.hoisted(() => ({
  documentDir: vi.fn(),
  join: vi.fn(),
  hostname: vi.fn(),
  open: vi.fn(),
  enable: vi.fn(),
}));
vi.mock("../shell/path", () => ({
  documentDir: facilities.documentDir,
  join: facilities.join,
}));
vi.mock("../shell/os", () => ({ hostname: facilities.hostname }));
vi.mock("../shell/dialog", () => ({ open: facilities.open }));
vi.mock("../shell/autostart", () => ({ enable: facilities.enable }));
const endpoints = vi.hoisted(() => ({
  getServerIdentity: vi.fn(),
  claimDevice: vi.fn(),
}));
vi.mock("../service/endpoints", () => endpoints);

import { ApiError, SessionExpiredError } from "../service/errors";
import { CommandFailure } from "../shell/commandFailure";
import { LoginScreen } from "./LoginScreen";
import { SetupScreen } from "./SetupScreen";
import { SETUP_KEY } from "../config/setupConfig";

afterEach(() => {
  cleanup();
  vi.clearAllMocks();
  localStorage.clear();
});

function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>(
    (res, rej) => ((resolve = res), (reject = rej)),
  );
  return { promise, resolve, reject };
}

describe("LoginScreen", () => {
  function fill(host: HTMLElement, email: string, password: string) {
    type(host.querySelector("input[type=email]"), email);
    type(host.querySelector("input[type=password]"), password);
  }
  const submit = (host: HTMLElement) =>
    host
      .querySelector("form")!
      .dispatchEvent(new Event("submit", { bubbles: true, cancelable: true }));

  it("focuses the e-mail field, trims the e-mail, keeps the password as typed and sends one request", async () => {
    const answer = deferred<void>();
    login.mockReturnValue(answer.promise);
    const onLoggedIn = vi.fn();
    const { host } = render(<LoginScreen onLoggedIn={onLoggedIn} />);
    expect(document.activeElement).toBe(
      host.querySelector("input[type=email]"),
    );
    fill(host, "  anna@gestoria.cat ", " secret ");
    submit(host);
    submit(host);
    await settle();
    expect(login).toHaveBeenCalledTimes(1);
    expect(login).toHaveBeenCalledWith("anna@gestoria.cat", " secret ");
    expect(
      host.querySelector<HTMLInputElement>("input[type=email]")!.disabled,
    ).toBe(true);
    expect(
      host.querySelector("button[type=submit]")!.getAttribute("aria-busy"),
    ).toBe("true");
    answer.resolve();
    await settle();
    expect(onLoggedIn).toHaveBeenCalledWith("anna@gestoria.cat");
  });

  it.each([
    [
      "a service refusal shows its message",
      new ApiError(401, "Correu o contrasenya incorrectes."),
      "Correu o contrasenya incorrectes.",
    ],
    [
      "any other failure shows the sign-in text",
      "connect: refused",
      "No s’ha pogut iniciar la sessió. Torna-ho a provar.",
    ],
    [
      "a locked keyring asks to unlock it",
      new CommandFailure("save tokens: locked", "keyringLocked"),
      "El clauer del sistema està bloquejat. Desbloqueja’l i torna-ho a provar.",
    ],
    [
      "a keyring that does not answer says so",
      new CommandFailure(
        "save tokens: Couldn't access platform secure storage: the Secret Service did not answer within 5 s",
        "keyringUnreachable",
      ),
      "El clauer del sistema no respon. Espera un moment i torna-ho a provar.",
    ],
    [
      "another failure of the keyring shows the sign-in text",
      new CommandFailure("save tokens: refused", "other"),
      "No s’ha pogut iniciar la sessió. Torna-ho a provar.",
    ],
    ["an empty message leaves the line hidden", new ApiError(500, ""), null],
  ])("%s", async (_, failure, line) => {
    login.mockRejectedValue(failure);
    const { host } = render(<LoginScreen onLoggedIn={vi.fn()} />);
    fill(host, "a@b.cat", "pw");
    submit(host);
    await settle();
    expect(host.querySelector("[role=alert]")?.textContent ?? null).toBe(line);
    expect(
      host.querySelector<HTMLInputElement>("input[type=email]")!.value,
    ).toBe("a@b.cat");
    expect(
      host.querySelector<HTMLButtonElement>("button[type=submit]")!.disabled,
    ).toBe(false);
  });

  it("a new submit clears the previous error before its request", async () => {
    login.mockRejectedValueOnce(
      new ApiError(401, "Correu o contrasenya incorrectes."),
    );
    const pending = deferred<void>();
    login.mockReturnValueOnce(pending.promise);
    const { host } = render(<LoginScreen onLoggedIn={vi.fn()} />);
    fill(host, "a@b.cat", "pw");
    submit(host);
    await settle();
    submit(host);
    await settle();
    expect(host.querySelector("[role=alert]")).toBeNull();
  });
});

describe("SetupScreen", () => {
  const identity = {
    deviceId: "SRV",
    addresses: null,
    folderId: "comp",
    folderLabel: "EMPRESES",
  };

  beforeEach(() => {
    facilities.documentDir.mockResolvedValue("/home/anna/Documents");
    facilities.join.mockImplementation(async (...parts: string[]) =>
      parts.join("/"),
    );
    facilities.hostname.mockResolvedValue("portatil-anna");
    facilities.enable.mockResolvedValue(undefined);
    endpoints.getServerIdentity.mockResolvedValue(identity);
    endpoints.claimDevice.mockResolvedValue(undefined);
    invoke.mockImplementation(async (cmd: string) =>
      cmd === "st_my_id" ? "MYID" : null,
    );
  });

  async function toPick(
    props: Partial<Parameters<typeof SetupScreen>[0]> = {},
  ) {
    const callbacks = {
      onComplete: vi.fn(),
      onSessionExpired: vi.fn(),
      onSwitchAccount: vi.fn(),
      ...props,
    };
    const view = render(<SetupScreen {...callbacks} />);
    await settle();
    click(byText(view.host, "Comença", "button"));
    return { ...view, callbacks };
  }
  const next = (host: HTMLElement) =>
    byText(host, "Següent", "button") as HTMLButtonElement;
  const nameField = (host: HTMLElement) =>
    host.querySelector<HTMLInputElement>(".setup-name input")!;
  const folderText = (host: HTMLElement) =>
    host.querySelector(".folder-button-path")!.textContent;
  const commands = () => invoke.mock.calls.map(([cmd]) => cmd);

  it("runs every step in order and saves the record", async () => {
    const { host, callbacks } = await toPick();
    expect(folderText(host)).toBe("/home/anna/Documents/EMPRESES");
    type(nameField(host), "  Portàtil  ");
    click(next(host));
    expect(host.textContent).toContain("Ho estem configurant…");
    await settle(20);
    expect(commands()).toEqual([
      "folder_privacy",
      "set_ui_busy",
      "st_ensure_running",
      "st_my_id",
      "st_set_device_name",
      "st_add_server_device",
      "st_upsert_folder",
      "set_ui_busy",
    ]);
    expect(invoke).toHaveBeenCalledWith("set_ui_busy", { busy: true });
    expect(invoke).toHaveBeenLastCalledWith("set_ui_busy", { busy: false });
    expect(invoke).toHaveBeenCalledWith("st_set_device_name", {
      name: "Portàtil",
    });
    expect(invoke).toHaveBeenCalledWith("st_add_server_device", {
      deviceId: "SRV",
      name: "Durnavel",
      addresses: [],
    });
    expect(endpoints.claimDevice).toHaveBeenCalledWith("MYID", "Portàtil");
    expect(invoke).toHaveBeenCalledWith("st_upsert_folder", {
      folderId: "comp",
      label: "EMPRESES",
      path: "/home/anna/Documents/EMPRESES",
      serverDeviceId: "SRV",
    });
    const saved = localStorage.getItem(SETUP_KEY);
    expect(saved).toBe(
      '{"folderId":"comp","folderLabel":"EMPRESES","serverDeviceId":"SRV","path":"/home/anna/Documents/EMPRESES","deviceName":"Portàtil"}',
    );
    expect(facilities.enable).toHaveBeenCalled();
    click(byText(host, "Obre Durnavel Sync", "button"));
    expect(callbacks.onComplete).toHaveBeenCalledWith(JSON.parse(saved!));
  });

  it("saves the name as the field holds it when «Següent» is pressed, though the screen has not drawn the last keys", async () => {
    const { host } = await toPick();
    type(nameField(host), "Ordinad");
    // The last keys are in the field; the screen has not been told of them yet.
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(nameField(host), "Ordinador A");
    click(next(host));
    await settle(20);
    expect(invoke).toHaveBeenCalledWith("st_set_device_name", { name: "Ordinador A" });
    expect(endpoints.claimDevice).toHaveBeenCalledWith("MYID", "Ordinador A");
  });

  it("says when other accounts can open the chosen folder, whether the set-up can close it, and only for that folder", async () => {
    const places: Record<string, string> = {
      "/home/anna/Shared": "closable",
      "/srv/oficina": "staysOpen",
    };
    invoke.mockImplementation(async (cmd: string, args?: unknown) =>
      cmd === "folder_privacy"
        ? (places[(args as { path: string }).path] ?? "private")
        : null,
    );
    facilities.open
      .mockResolvedValueOnce("/home/anna/Shared")
      .mockResolvedValueOnce("/srv/oficina")
      .mockResolvedValueOnce("/home/anna/Privada");
    const { host } = await toPick();
    const note = () => host.querySelector(".setup-folder-open");
    expect(note()).toBeNull();
    expect(invoke).toHaveBeenCalledWith("folder_privacy", {
      path: "/home/anna/Documents/EMPRESES",
    });
    const notes = [
      "Altres usuaris d’aquest ordinador poden obrir aquesta carpeta. En continuar, només hi podràs entrar tu.",
      "Altres usuaris d’aquest ordinador poden obrir aquesta carpeta i Durnavel Sync no la pot tancar: hi podran veure els documents de les empreses. Si vols que només hi entris tu, tria’n una altra.",
      undefined,
    ];
    for (const text of notes) {
      click(host.querySelector(".folder-button")!);
      await settle();
      expect(note()?.textContent).toBe(text);
      expect(note()?.getAttribute("role")).toBe(text && "status");
    }
  });

  it.each([
    [
      "a native failure text shows unchanged",
      () =>
        invoke.mockImplementation(async (c: string) => {
          if (c === "st_my_id")
            throw new CommandFailure("myID missing from system status");
          return null;
        }),
      "myID missing from system status",
    ],
    [
      "a service refusal shows the generic text",
      () =>
        endpoints.claimDevice.mockRejectedValue(
          new ApiError(409, "ja reclamat"),
        ),
      "No s’ha pogut completar l’operació. Torna-ho a provar.",
    ],
  ])(
    "%s, back on the pick panel with the fields kept",
    async (_, arrange, line) => {
      const { host } = await toPick();
      arrange();
      click(next(host));
      await settle(20);
      expect(host.querySelector("[role=alert]")!.textContent).toBe(line);
      expect(nameField(host).value).toBe("portatil-anna");
      expect(localStorage.getItem(SETUP_KEY)).toBeNull();
      expect(invoke).toHaveBeenLastCalledWith("set_ui_busy", { busy: false });
    },
  );

  it("a session that expires during the run hands over to the sign-in, with the busy flag cleared", async () => {
    endpoints.getServerIdentity.mockRejectedValue(new SessionExpiredError());
    const { host, callbacks } = await toPick();
    click(next(host));
    await settle(20);
    expect(callbacks.onSessionExpired).toHaveBeenCalledOnce();
    expect(host.querySelector("[role=alert]")).toBeNull();
    expect(invoke).toHaveBeenLastCalledWith("set_ui_busy", { busy: false });
  });

  it("a failing start-at-logon still ends on done with the record saved", async () => {
    facilities.enable.mockRejectedValue(
      new CommandFailure("autostart: denied"),
    );
    const { host } = await toPick();
    click(next(host));
    await settle(20);
    expect(host.textContent).toContain("Ja està tot a punt!");
    expect(localStorage.getItem(SETUP_KEY)).not.toBeNull();
  });

  it.each([
    [
      "no Documents folder: no path, Next disabled",
      () =>
        facilities.documentDir.mockRejectedValue(new CommandFailure("no dir")),
      "Tria la carpeta…",
      "portatil-anna",
      true,
    ],
    [
      "no host name: the fallback name",
      () => facilities.hostname.mockResolvedValue(null),
      "/home/anna/Documents/EMPRESES",
      "El meu ordinador",
      false,
    ],
    [
      "a failing host name: the fallback name",
      () => facilities.hostname.mockRejectedValue(new CommandFailure("x")),
      "/home/anna/Documents/EMPRESES",
      "El meu ordinador",
      false,
    ],
    [
      "an empty host name stays empty",
      () => facilities.hostname.mockResolvedValue(""),
      "/home/anna/Documents/EMPRESES",
      "",
      true,
    ],
  ])("defaults: %s", async (_, arrange, folder, name, disabled) => {
    arrange();
    const { host } = await toPick();
    expect(folderText(host)).toBe(folder);
    expect(nameField(host).value).toBe(name);
    expect(next(host).disabled).toBe(disabled);
  });

  it("a name of blanks keeps Next disabled", async () => {
    const { host } = await toPick();
    type(nameField(host), "   ");
    expect(next(host).disabled).toBe(true);
  });

  it("defaults that arrive late fill only the fields the user has not set", async () => {
    const host = deferred<string | null>();
    const docs = deferred<string>();
    facilities.hostname.mockReturnValue(host.promise);
    facilities.documentDir.mockReturnValue(docs.promise);
    facilities.open.mockResolvedValue("/mnt/dades/EMPRESES");
    const view = render(
      <SetupScreen
        onComplete={vi.fn()}
        onSessionExpired={vi.fn()}
        onSwitchAccount={vi.fn()}
      />,
    );
    click(byText(view.host, "Comença", "button"));
    type(nameField(view.host), "Recepció");
    click(view.host.querySelector(".folder-button"));
    await settle();
    expect(facilities.open).toHaveBeenCalledWith({
      directory: true,
      multiple: false,
      title: "Tria una carpeta",
    });
    host.resolve("portatil-anna");
    docs.resolve("/home/anna/Documents");
    await settle();
    expect(nameField(view.host).value).toBe("Recepció");
    expect(folderText(view.host)).toBe("/mnt/dades/EMPRESES");
  });

  it("a cancelled dialog keeps the path; the dialog starts at the current path", async () => {
    facilities.open.mockResolvedValue(null);
    const { host } = await toPick();
    click(host.querySelector(".folder-button"));
    await settle();
    expect(facilities.open).toHaveBeenCalledWith({
      directory: true,
      multiple: false,
      title: "Tria una carpeta",
      defaultPath: "/home/anna/Documents/EMPRESES",
    });
    expect(folderText(host)).toBe("/home/anna/Documents/EMPRESES");
  });

  it("the error stays across Back and is cleared by the next run", async () => {
    const { host } = await toPick();
    endpoints.claimDevice.mockRejectedValueOnce(new ApiError(500, "x"));
    click(next(host));
    await settle(20);
    click(byText(host, "Enrere", "button"));
    click(byText(host, "Comença", "button"));
    expect(host.querySelector("[role=alert]")).not.toBeNull();
    click(next(host));
    expect(host.querySelector("[role=alert]")).toBeNull();
    await settle(20);
    expect(endpoints.claimDevice).toHaveBeenCalledTimes(2);
  });
});
