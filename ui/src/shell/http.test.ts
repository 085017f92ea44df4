import { afterEach, describe, expect, it, vi } from "vitest";
import { CommandFailure } from "./commandFailure";
import { httpFetch } from "./http";

type Reply = { ok: boolean; value: unknown };
type ShellWindow = Window & { webkit?: unknown };

function installShell(answer: (cmd: string, args: unknown) => Reply) {
  const postMessage = vi.fn(async (message: string) => {
    const { cmd, args } = JSON.parse(message);
    return JSON.stringify(answer(cmd, args));
  });
  (window as ShellWindow).webkit = {
    messageHandlers: { durnavel: { postMessage } },
  };
  return postMessage;
}

afterEach(() => {
  delete (window as ShellWindow).webkit;
});

const head = (status: number) => ({
  status,
  statusText: "Created",
  url: "https://api.example.com/x",
  headers: [["Content-Type", "application/json"]],
  rid: 3,
});

describe("httpFetch", () => {
  it("sends method, headers and body bytes, and answers a standard Response", async () => {
    const post = installShell((cmd) => {
      if (cmd === "plugin:http|fetch") return { ok: true, value: 3 };
      if (cmd === "plugin:http|fetch_send")
        return { ok: true, value: head(201) };
      return { ok: true, value: btoa('{"é":1}'.replace("é", "\xc3\xa9")) };
    });
    const response = await httpFetch("https://api.example.com/x", {
      method: "post",
      headers: { Authorization: "Bearer t" },
      body: "ñ",
    });
    const fetch = JSON.parse(post.mock.calls[0][0]);
    expect(fetch.args).toEqual({
      method: "POST",
      url: "https://api.example.com/x",
      headers: [["Authorization", "Bearer t"]],
      body: btoa("\xc3\xb1"),
      timeoutMs: 30_000,
    });
    expect(response.status).toBe(201);
    expect(response.statusText).toBe("Created");
    expect(response.url).toBe("https://api.example.com/x");
    expect(response.headers.get("content-type")).toBe("application/json");
    expect(await response.json()).toEqual({ é: 1 });
  });

  it("answers a bodiless status without a body", async () => {
    installShell((cmd) => ({
      ok: true,
      value:
        cmd === "plugin:http|fetch"
          ? 3
          : cmd === "plugin:http|fetch_send"
            ? head(204)
            : "",
    }));
    const response = await httpFetch("https://api.example.com/x");
    expect(response.status).toBe(204);
    expect(response.body).toBeNull();
  });

  it("rejects with the client's failure", async () => {
    installShell((cmd) =>
      cmd === "plugin:http|fetch"
        ? { ok: true, value: 3 }
        : { ok: false, value: "request timed out" },
    );
    await expect(httpFetch("https://api.example.com/x")).rejects.toEqual(
      new CommandFailure("request timed out"),
    );
  });
});
