import { afterEach, describe, expect, it, vi } from "vitest";
import { EVENT_NAME, invoke, listen } from "./bridge";

function installHandler(reply: (message: string) => string) {
  const postMessage = vi.fn(async (message: string) => reply(message));
  (window as any).webkit = { messageHandlers: { durnavel: { postMessage } } };
  return postMessage;
}

afterEach(() => {
  delete (window as any).webkit;
});

describe("invoke", () => {
  it("sends the command and its arguments and resolves with the result", async () => {
    const post = installHandler(() => JSON.stringify({ ok: true, value: { state: "upToDate" } }));
    await expect(invoke("sync_overview", { x: 1 })).resolves.toEqual({ state: "upToDate" });
    expect(JSON.parse(post.mock.calls[0][0])).toEqual({ cmd: "sync_overview", args: { x: 1 } });
  });

  it("rejects with the failure text itself", async () => {
    installHandler(() => JSON.stringify({ ok: false, value: "Command nope not found" }));
    await expect(invoke("nope")).rejects.toBe("Command nope not found");
  });

  it("rejects when there is no native channel", async () => {
    await expect(invoke("ui_ready")).rejects.toThrow("native command channel unavailable");
  });
});

describe("listen", () => {
  const fire = (event: string, payload: unknown) =>
    window.dispatchEvent(new CustomEvent(EVENT_NAME, { detail: { event, payload } }));

  it("subscribes through the event facility, delivers only its event and unsubscribes once", async () => {
    const post = installHandler((message) => {
      const { cmd } = JSON.parse(message);
      return JSON.stringify({ ok: true, value: cmd === "plugin:event|listen" ? 7 : null });
    });
    const seen: unknown[] = [];
    const stop = await listen("sync:changed", (p) => seen.push(p));
    fire("sync:changed", null);
    fire("window:visibility", true);
    stop();
    stop();
    fire("sync:changed", 1);
    expect(seen).toEqual([null]);
    expect(post.mock.calls.map(([m]) => JSON.parse(m))).toEqual([
      { cmd: "plugin:event|listen", args: { event: "sync:changed" } },
      { cmd: "plugin:event|unlisten", args: { event: "sync:changed", eventId: 7 } },
    ]);
  });

  it("rejects with the failure text and delivers nothing when the subscription is refused", async () => {
    installHandler(() => JSON.stringify({ ok: false, value: "refused" }));
    const seen: unknown[] = [];
    await expect(listen("sync:changed", (p) => seen.push(p))).rejects.toBe("refused");
    fire("sync:changed", null);
    expect(seen).toEqual([]);
  });
});
