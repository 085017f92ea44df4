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

const whole = (status: number, body: string) => ({
  status,
  statusText: "Created",
  url: "https://api.example.com/x",
  headers: [["Content-Type", "application/json"]],
  rid: 3,
  body,
});

describe("httpFetch", () => {
  it("sends method, headers and body bytes in one command, and answers a standard Response", async () => {
    const post = installShell(() => ({
      ok: true,
      value: whole(201, btoa('{"é":1}'.replace("é", "\xc3\xa9"))),
    }));
    const response = await httpFetch("https://api.example.com/x", {
      method: "post",
      headers: { Authorization: "Bearer t" },
      body: "ñ",
    });
    expect(post).toHaveBeenCalledTimes(1);
    const fetch = JSON.parse(post.mock.calls[0][0]);
    expect(fetch.cmd).toBe("plugin:http|fetch_whole");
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
    installShell(() => ({ ok: true, value: whole(204, "") }));
    const response = await httpFetch("https://api.example.com/x");
    expect(response.status).toBe(204);
    expect(response.body).toBeNull();
  });

  it("rejects with the client's failure", async () => {
    installShell(() => ({ ok: false, value: "request timed out" }));
    await expect(httpFetch("https://api.example.com/x")).rejects.toEqual(
      new CommandFailure("request timed out"),
    );
  });
});
