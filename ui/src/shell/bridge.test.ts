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
  it("delivers only its own event until unsubscribed", () => {
    const seen: unknown[] = [];
    const stop = listen("sync:changed", (p) => seen.push(p));
    const fire = (event: string, payload: unknown) =>
      window.dispatchEvent(new CustomEvent(EVENT_NAME, { detail: { event, payload } }));
    fire("sync:changed", null);
    fire("window:visibility", true);
    stop();
    fire("sync:changed", 1);
    expect(seen).toEqual([null]);
  });
});
