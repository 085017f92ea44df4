import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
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

describe("the event loop", () => {
  // The native side as the bridge sees it: listen answers with a number, and each request for events stays
  // pending until the test answers it.
  let pending: { resolve: (batch: string) => void; reject: (e: unknown) => void }[];
  let bridge: typeof import("./bridge");

  beforeEach(async () => {
    pending = [];
    let nextId = 1;
    const command = vi.fn(async (message: string) => {
      const { cmd } = JSON.parse(message);
      return JSON.stringify({ ok: true, value: cmd === "plugin:event|listen" ? nextId++ : null });
    });
    const events = vi.fn(
      (message: string) =>
        new Promise<string>((resolve, reject) => {
          expect(message).toBe("next");
          pending.push({ resolve, reject });
        }),
    );
    (window as any).webkit = { messageHandlers: { durnavel: { postMessage: command }, durnavelEvents: { postMessage: events } } };
    // A fresh bridge each time, as a page loaded anew has.
    vi.resetModules();
    bridge = await import("./bridge");
  });

  const settle = () => new Promise((r) => setTimeout(r, 0));
  const answer = async (records: { event: string; payload: unknown }[]) => {
    expect(pending).toHaveLength(1);
    pending.shift()!.resolve(JSON.stringify(records));
    await settle();
  };

  it("keeps exactly one request pending and delivers each batch in order, asking again at once", async () => {
    const overviews: unknown[] = [];
    const changes: unknown[] = [];
    await bridge.listen("sync:overview", (p) => overviews.push(p));
    await bridge.listen("sync:changed", (p) => changes.push(p));
    await answer([
      { event: "sync:overview", payload: 1 },
      { event: "sync:changed", payload: null },
      { event: "sync:overview", payload: 2 },
    ]);
    await answer([{ event: "sync:overview", payload: 3 }]);
    expect(overviews).toEqual([1, 2, 3]);
    expect(changes).toEqual([null]);
    expect(pending).toHaveLength(1);
  });

  it("goes on after an empty batch, the answer a page loaded anew leaves behind", async () => {
    const seen: unknown[] = [];
    await bridge.listen("window:visibility", (p) => seen.push(p));
    await answer([]);
    await answer([{ event: "window:visibility", payload: false }]);
    expect(seen).toEqual([false]);
  });

  it("stops delivering to a listener once it unlistens, while the others still receive", async () => {
    const first: unknown[] = [];
    const second: unknown[] = [];
    const stop = await bridge.listen("sync:overview", (p) => first.push(p));
    await bridge.listen("sync:overview", (p) => second.push(p));
    await answer([{ event: "sync:overview", payload: 1 }]);
    stop();
    await answer([{ event: "sync:overview", payload: 2 }]);
    expect(first).toEqual([1]);
    expect(second).toEqual([1, 2]);
  });

  it("asks again only after a pause when a request fails", async () => {
    vi.useFakeTimers();
    try {
      await bridge.listen("sync:changed", () => undefined);
      pending.shift()!.reject(new Error("refused"));
      await vi.advanceTimersByTimeAsync(bridge.EVENTS_RETRY_MS - 1);
      expect(pending).toHaveLength(0);
      await vi.advanceTimersByTimeAsync(1);
      expect(pending).toHaveLength(1);
    } finally {
      vi.useRealTimers();
    }
  });
});
