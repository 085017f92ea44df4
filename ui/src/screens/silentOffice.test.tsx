// An office that never answers, through the whole page stack down to the shell's HTTP client: every busy
// screen ends within the limit a person waits for, with its own Catalan text and never the client's English.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createFakeBridge } from "../testing/fakeBridge";

const bridge = vi.hoisted(() => ({
  current: null as never as ReturnType<typeof createFakeBridge>,
}));
vi.mock("../shell/bridge", () => ({
  invoke: (...a: unknown[]) =>
    (bridge.current.invoke as (...x: unknown[]) => unknown)(...a),
  listen: (...a: unknown[]) =>
    (bridge.current.listen as (...x: unknown[]) => unknown)(...a),
}));
vi.mock("../shell/path", () => ({
  documentDir: async () => "/home/anna/Documents",
  join: async (...p: string[]) => p.join("/"),
}));
vi.mock("../shell/os", () => ({ hostname: async () => "portatil" }));
vi.mock("../shell/autostart", () => ({ enable: async () => {} }));

import { apiFetch } from "../service/apiFetch";
import { getAccessToken, resetRenewalForTests } from "../service/session";
import { TransportError } from "../service/transportFailure";
import {
  byText,
  cleanup,
  click,
  render,
  settle,
  type,
} from "../testing/render";
import { texts } from "../text/texts";
import { LoginScreen } from "./LoginScreen";
import { NotifyClientDialog } from "./main/batches/NotifyClientDialog";
import { DeviceNameEditor } from "./main/views/DeviceNameEditor";
import { SetupScreen } from "./SetupScreen";

const NOW = Date.parse("2026-03-01T10:00:00Z");
const tokens = (accessExpires: number) =>
  JSON.stringify({
    accessToken: {
      token: "A1",
      expiration: new Date(accessExpires).toISOString(),
    },
    refreshToken: {
      token: "R1",
      expiration: new Date(NOW + 86_400_000).toISOString(),
    },
  });

// The shell's HTTP client: a request whose path ends with one of `answered` gets that JSON answer, every
// other one waits for ever (or fails with `failWith`).
let answered: Record<string, unknown>;
let failWith: string | null;
let stored: string;
const calls = (name: string) =>
  bridge.current.invoke.mock.calls.filter((c) => c[0] === name);

beforeEach(() => {
  vi.useFakeTimers({
    toFake: [
      "setTimeout",
      "clearTimeout",
      "setInterval",
      "clearInterval",
      "Date",
    ],
  });
  vi.setSystemTime(NOW);
  resetRenewalForTests();
  answered = {};
  failWith = null;
  stored = tokens(NOW + 3_600_000);
  bridge.current = createFakeBridge();
  bridge.current.invoke.mockImplementation(
    async (name: string, args?: unknown) => {
      const a = (args ?? {}) as Record<string, unknown>;
      switch (name) {
        case "plugin:http|fetch_whole": {
          const url = String(a.url);
          const path = Object.keys(answered).find((p) => url.endsWith(p));
          if (path)
            return {
              status: 200,
              statusText: "OK",
              url,
              headers: [],
              body: btoa(JSON.stringify(answered[path])),
            };
          if (failWith !== null) throw failWith;
          return new Promise(() => {});
        }
        case "tokens_load":
          return stored;
        case "st_my_id":
          return "ME";
        default:
          return null;
      }
    },
  );
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

// Runs the clock to `ms` after now in steps, letting promises settle between them.
async function waitMs(ms: number) {
  await settle();
  await vi.advanceTimersByTimeAsync(ms);
  await settle();
}

describe("the client's failure texts", () => {
  it.each([
    "request timed out",
    "could not connect: Couldn't connect to server",
    "host not found: Couldn't resolve host name",
    "tls failed: SSL peer certificate or SSH remote key was not OK",
    "request failed: Failure when receiving data from the peer",
    "url not allowed by the scope",
  ])("%j is shown in Catalan", async (text) => {
    failWith = text;
    const failure = await apiFetch("https://api.example.com/x").catch(
      (e: unknown) => e,
    );
    expect(failure).toBeInstanceOf(TransportError);
    expect(failure).toMatchObject({
      detail: text,
      message: texts.common.error,
    });
  });
});

describe("an office that never answers", () => {
  it("a request ends at 30 s, and the shell is given the same limit to drop it at", async () => {
    let ended = false;
    const failure = apiFetch("https://api.example.com/x").catch(
      (e: unknown) => ((ended = true), e),
    );
    await waitMs(29_999);
    expect(ended).toBe(false);
    await waitMs(1);
    expect(await failure).toMatchObject({
      detail: "request timed out",
      message: texts.common.error,
    });
    expect(calls("plugin:http|fetch_whole")[0][1]).toMatchObject({
      timeoutMs: 30_000,
    });
  });

  it("sign-in leaves its busy state with its own text", async () => {
    const { host } = render(<LoginScreen onLoggedIn={vi.fn()} />);
    type(host.querySelector("input[type=email]"), "anna@gestoria.cat");
    type(host.querySelector("input[type=password]"), "secret");
    host
      .querySelector("form")!
      .dispatchEvent(new Event("submit", { bubbles: true, cancelable: true }));
    await waitMs(29_000);
    expect(
      host.querySelector("button[type=submit]")!.hasAttribute("disabled"),
    ).toBe(true);
    await waitMs(1_000);
    expect(host.querySelector("[role=alert]")?.textContent).toBe(
      texts.login.error,
    );
    expect(
      host.querySelector("button[type=submit]")!.hasAttribute("disabled"),
    ).toBe(false);
  });

  it("the set-up leaves “Ho estem configurant…” for the folder step with the generic text", async () => {
    const { host } = render(
      <SetupScreen
        onComplete={vi.fn()}
        onSessionExpired={vi.fn()}
        onSwitchAccount={vi.fn()}
      />,
    );
    await settle();
    click(byText(host, texts.setup.welcomeStart, "button"));
    await settle();
    click(byText(host, texts.common.next, "button"));
    await waitMs(0);
    expect(byText(host, texts.setup.settingUpTitle)).not.toBeNull();
    await waitMs(30_000);
    expect(byText(host, texts.setup.settingUpTitle)).toBeNull();
    expect(byText(host, texts.common.error)).not.toBeNull();
    expect(host.textContent).not.toContain("timed out");
    expect(calls("set_ui_busy").at(-1)?.[1]).toEqual({ busy: false });
  });

  it("the notify dialog's send ends with its own failure text", async () => {
    answered = {
      "/files/notify/preview": {
        recipients: [{ name: "Pere", email: "pere@client.cat" }],
      },
    };
    const onDone = vi.fn();
    render(
      <NotifyClientDialog
        target={{ workspaceId: "W", fileId: "F", fileName: "Factura.pdf" }}
        onClose={vi.fn()}
        onDone={onDone}
        onSessionExpired={vi.fn()}
      />,
    );
    await waitMs(0);
    click(byText(document.body, texts.notify.send, "button"));
    await waitMs(29_000);
    expect(onDone).not.toHaveBeenCalled();
    await waitMs(1_000);
    expect(onDone).toHaveBeenCalledWith(texts.notify.failed);
    expect(calls("set_ui_busy").at(-1)?.[1]).toEqual({ busy: false });
  });

  it("renaming the computer shows the generic text in the editor", async () => {
    const config = {
      folderId: "F",
      folderLabel: "E",
      serverDeviceId: "S",
      path: "/e",
      deviceName: "portatil",
    };
    render(
      <DeviceNameEditor
        config={config}
        onConfigChange={vi.fn()}
        onSessionExpired={vi.fn()}
      />,
    );
    click(byText(document.body, texts.settings.deviceNameEdit, "button"));
    type(document.getElementById("device-name"), "Despatx");
    click(byText(document.body, texts.common.save, "button"));
    await waitMs(30_000);
    expect(document.querySelector(".settings-error")?.textContent).toBe(
      texts.common.error,
    );
  });

  it("a token renewal ends sooner, and keeps the stored tokens", async () => {
    stored = tokens(NOW + 10_000);
    const failure = getAccessToken().catch((e: unknown) => e);
    await waitMs(14_999);
    expect(calls("plugin:http|fetch_cancel")).toEqual([]);
    await waitMs(1);
    expect(await failure).toMatchObject({ detail: "request timed out" });
    expect(calls("plugin:http|fetch_whole")[0][1]).toMatchObject({
      timeoutMs: 15_000,
    });
    expect(calls("tokens_clear")).toEqual([]);
  });
});
