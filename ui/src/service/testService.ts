// A scripted service and token store for the client's unit tests: answers per "METHOD /path", a request log,
// and the credential store as one text. A failing store (failSave) still takes a renewed pair
// (keepUnwritten), as the native side keeps it for the run.
import { vi } from "vitest";
import { CommandFailure } from "../shell/commandFailure";

export interface SeenRequest {
  method: string;
  path: string;
  headers: Record<string, string>;
  body: unknown;
}

type Answer =
  Response | (() => Response | Promise<Response>) | { reject: unknown };

export const BASE = "https://api.test.example/api/v2";

export function json(
  status: number,
  body: unknown,
  statusText = "Status",
): Response {
  return new Response(JSON.stringify(body), { status, statusText });
}

export function raw(
  status: number,
  body: string | null,
  statusText = "Status",
): Response {
  return new Response(body, { status, statusText });
}

export function tokenAnswer(
  access: string,
  accessAt: number,
  refresh: string,
  refreshAt: number,
) {
  return {
    accessToken: { value: access, expiresAt: new Date(accessAt).toISOString() },
    refreshToken: {
      value: refresh,
      expiresAt: new Date(refreshAt).toISOString(),
    },
  };
}

export function stored(
  access: string,
  accessAt: number | string,
  refresh: string,
  refreshAt: number | string,
) {
  const at = (t: number | string) =>
    typeof t === "number" ? new Date(t).toISOString() : t;
  return JSON.stringify({
    accessToken: { token: access, expiration: at(accessAt) },
    refreshToken: { token: refresh, expiration: at(refreshAt) },
  });
}

export function makeService() {
  const answers = new Map<string, Answer[]>();
  const requests: SeenRequest[] = [];
  const store = {
    text: null as string | null,
    failSave: null as string | CommandFailure | null,
    failClear: null as string | null,
  };
  const commands: string[] = [];

  const httpFetch = vi.fn(
    async (
      url: string,
      init: {
        method?: string;
        headers?: [string, string][];
        body?: Uint8Array;
      } = {},
    ) => {
      const method = init.method ?? "GET";
      const path = url.startsWith(BASE) ? url.slice(BASE.length) : url;
      const headers = Object.fromEntries(init.headers ?? []);
      const body =
        init.body === undefined
          ? undefined
          : JSON.parse(new TextDecoder().decode(init.body));
      requests.push({ method, path, headers, body });
      const key = `${method} ${path.split("?")[0]}`;
      const queue = answers.get(key);
      const next = queue && (queue.length > 1 ? queue.shift()! : queue[0]);
      if (!next) throw `no answer scripted for ${key}`;
      if ("reject" in next) throw next.reject;
      return typeof next === "function" ? next() : next.clone();
    },
  );

  // The native commands, failing with a CommandFailure as the channel gives it.
  async function answer(cmd: string, args: Record<string, unknown>) {
    commands.push(cmd);
    const failing = (failure: string | CommandFailure) =>
      failure instanceof CommandFailure ? failure : new CommandFailure(failure);
    if (cmd === "tokens_load") return store.text;
    if (cmd === "tokens_save") {
      if (store.failSave && args.keepUnwritten !== true)
        throw failing(store.failSave);
      store.text = args.json as string;
      return null;
    }
    if (cmd === "tokens_clear") {
      if (store.failClear) throw failing(store.failClear);
      store.text = null;
      return null;
    }
    throw `unexpected command ${cmd}`;
  }
  const invoke = vi.fn(
    async (cmd: string, args: Record<string, unknown> = {}) =>
      answer(cmd, args),
  );

  return {
    httpFetch,
    invoke,
    requests,
    store,
    commands,
    // Scripts the answers of one endpoint; the last one repeats.
    on(key: string, ...queue: Answer[]) {
      answers.set(key, queue);
    },
    reset() {
      answers.clear();
      requests.length = 0;
      commands.length = 0;
      store.text = null;
      store.failSave = null;
      store.failClear = null;
      httpFetch.mockClear();
      invoke.mockClear();
    },
  };
}

// The one scripted service of a test file; the file's vi.mock calls hand its parts to the client.
export const service = makeService();
