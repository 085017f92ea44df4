import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { EVENT_NAME, invoke, listen } from "./bridge";
import { CommandFailure } from "./commandFailure";

type ShellWindow = Window & { webkit?: unknown };

function installHandler(reply: (message: string) => string) {
  const postMessage = vi.fn(async (message: string) => reply(message));
  (window as ShellWindow).webkit = {
    messageHandlers: { durnavel: { postMessage } },
  };
  return postMessage;
}

afterEach(() => {
  delete (window as ShellWindow).webkit;
});

describe("invoke", () => {
  it("sends the command and its arguments and resolves with the result", async () => {
    const post = installHandler(() =>
      JSON.stringify({ ok: true, value: { state: "upToDate" } }),
    );
    await expect(invoke("sync_overview", { x: 1 })).resolves.toEqual({
      state: "upToDate",
    });
    expect(JSON.parse(post.mock.calls[0][0])).toEqual({
      cmd: "sync_overview",
      args: { x: 1 },
    });
  });

  it("rejects with a failure that reads as its text", async () => {
    installHandler(() =>
      JSON.stringify({ ok: false, value: "Command nope not found" }),
    );
    const failure = await invoke("nope").catch((f: unknown) => f);
    expect(failure).toBeInstanceOf(CommandFailure);
    expect(String(failure)).toBe("Command nope not found");
    expect((failure as Error).message).toBe("Command nope not found");
  });

  it("rejects when there is no native channel", async () => {
    await expect(invoke("ui_ready")).rejects.toThrow(
      "native command channel unavailable",
    );
  });

});

describe("invoke's failures", () => {
  it.each([
    [
      "a kind and an item",
      { ok: false, value: "syncthing returned 404 Not Found", kind: "notFound", item: "/B/b.pdf" },
      new CommandFailure("syncthing returned 404 Not Found", "notFound", "/B/b.pdf"),
    ],
    [
      "an engine out of reach",
      { ok: false, value: "syncthing unreachable: refused", kind: "engineUnreachable" },
      new CommandFailure("syncthing unreachable: refused", "engineUnreachable"),
    ],
    ["a bare text, as older answers give it", { ok: false, value: "refused" }, new CommandFailure("refused")],
    ["a kind this page does not know", { ok: false, value: "x", kind: "later" }, new CommandFailure("x")],
    ["an empty item", { ok: false, value: "x", item: "" }, new CommandFailure("x")],
  ])("%s", async (_, answer, failure) => {
    installHandler(() => JSON.stringify(answer));
    await expect(invoke("st_folder_status")).rejects.toEqual(failure);
  });
});

describe("listen", () => {
  const fire = (event: string, payload: unknown) =>
    window.dispatchEvent(
      new CustomEvent(EVENT_NAME, { detail: { event, payload } }),
    );

  it("subscribes through the event facility, delivers only its event and unsubscribes once", async () => {
    const post = installHandler((message) => {
      const { cmd } = JSON.parse(message);
      return JSON.stringify({
        ok: true,
        value: cmd === "plugin:event|listen" ? 7 : null,
      });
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
      {
        cmd: "plugin:event|unlisten",
        args: { event: "sync:changed", eventId: 7 },
      },
    ]);
  });

  it("rejects with the failure and delivers nothing when the subscription is refused", async () => {
    installHandler(() => JSON.stringify({ ok: false, value: "refused" }));
    const seen: unknown[] = [];
    await expect(listen("sync:changed", (p) => seen.push(p))).rejects.toEqual(
      new CommandFailure("refused"),
    );
    fire("sync:changed", null);
    expect(seen).toEqual([]);
  });
});

describe("the event stream", () => {
  // The native side as the bridge sees it: listen answers with a number, and each fetch of the event stream
  // gets a stream the test writes to and ends.
  let streams: ReadableStreamDefaultController<Uint8Array>[];
  let fetches: string[];
  let bridge: typeof import("./bridge");
  const encoder = new TextEncoder();

  beforeEach(async () => {
    streams = [];
    fetches = [];
    let nextId = 1;
    const command = vi.fn(async (message: string) => {
      const { cmd } = JSON.parse(message);
      return JSON.stringify({
        ok: true,
        value: cmd === "plugin:event|listen" ? nextId++ : null,
      });
    });
    (window as ShellWindow).webkit = {
      messageHandlers: { durnavel: { postMessage: command } },
    };
    vi.stubGlobal(
      "fetch",
      vi.fn(async (url: string) => {
        fetches.push(url);
        const body = new ReadableStream<Uint8Array>({
          start: (controller) => void streams.push(controller),
        });
        return { ok: true, status: 200, body };
      }),
    );
    // A fresh bridge each time, as a page loaded anew has.
    vi.resetModules();
    bridge = await import("./bridge");
  });

  afterEach(() => {
    vi.unstubAllGlobals();
    vi.useRealTimers();
  });

  const settle = () => new Promise((r) => setTimeout(r, 0));
  const write = async (text: string) => {
    streams[streams.length - 1].enqueue(encoder.encode(text));
    await settle();
  };
  const line = (event: string, payload: unknown) =>
    JSON.stringify({ event, payload }) + "\n";

  it("opens one stream for all listeners and delivers its lines in order, however they are cut", async () => {
    const overviews: unknown[] = [];
    const changes: unknown[] = [];
    await bridge.listen("sync:overview", (p) => overviews.push(p));
    await bridge.listen("sync:changed", (p) => changes.push(p));
    await settle();
    const text =
      line("sync:overview", { n: 1 }) +
      line("sync:changed", null) +
      line("sync:overview", { n: "é2" });
    // Cut mid-record and mid-character.
    const bytes = encoder.encode(text);
    const cuts = [5, 40, bytes.length - 4];
    let from = 0;
    for (const cut of [...cuts, bytes.length]) {
      streams[0].enqueue(bytes.slice(from, cut));
      from = cut;
      await settle();
    }
    expect(overviews).toEqual([{ n: 1 }, { n: "é2" }]);
    expect(changes).toEqual([null]);
    expect(fetches).toEqual(["/events"]);
  });

  it("stops delivering to a listener once it unlistens, while the others still receive", async () => {
    const first: unknown[] = [];
    const second: unknown[] = [];
    const stop = await bridge.listen("sync:overview", (p) => first.push(p));
    await bridge.listen("sync:overview", (p) => second.push(p));
    await settle();
    await write(line("sync:overview", 1));
    stop();
    await write(line("sync:overview", 2));
    expect(first).toEqual([1]);
    expect(second).toEqual([1, 2]);
  });

  it("opens the stream again a moment after it ends, dropping a line cut short", async () => {
    vi.useFakeTimers();
    const seen: unknown[] = [];
    await bridge.listen("window:visibility", (p) => seen.push(p));
    await vi.advanceTimersByTimeAsync(0);
    streams[0].enqueue(
      encoder.encode(line("window:visibility", true) + '{"event":"window:vis'),
    );
    streams[0].close();
    await vi.advanceTimersByTimeAsync(bridge.EVENTS_RETRY_MS - 1);
    expect(fetches).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(fetches).toHaveLength(2);
    streams[1].enqueue(encoder.encode(line("window:visibility", false)));
    await vi.advanceTimersByTimeAsync(0);
    expect(seen).toEqual([true, false]);
  });
});
