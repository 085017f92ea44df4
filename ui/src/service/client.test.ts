import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { BASE, json, raw, service, stored, tokenAnswer } from "./testService";

vi.mock("../shell/http", async () => ({
  httpFetch: (await import("./testService")).service.httpFetch,
}));
vi.mock("../shell/bridge", async () => ({
  invoke: (await import("./testService")).service.invoke,
}));
vi.mock("./base", async (original) => ({
  ...(await original<typeof import("./base")>()),
  SERVICE_BASE: (await import("./testService")).BASE,
}));

import { apiFetch } from "./apiFetch";
import { ApiError, SessionExpiredError } from "./errors";
import {
  authedFetch,
  getAccessToken,
  hasSession,
  login,
  logout,
  resetRenewalForTests,
} from "./session";
import { isExpiring } from "./tokens";
import { CommandFailure } from "../shell/commandFailure";
import {
  getClientMail,
  getServerIdentity,
  getSyncStatus,
  listFileEvents,
  renameDevice,
  reportMoves,
} from "./endpoints";

const NOW = Date.parse("2026-03-01T10:00:00Z");
const HOUR = 3_600_000;
const fresh = stored("A1", NOW + HOUR, "R1", NOW + 24 * HOUR);

beforeEach(() => {
  service.reset();
  resetRenewalForTests();
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(NOW);
});
afterEach(() => vi.useRealTimers());

const failure = (p: Promise<unknown>) =>
  p.then(
    () => {
      throw new Error("resolved");
    },
    (e: unknown) => e,
  );

describe("expiry", () => {
  it.each([
    [NOW + 30_000, true],
    [NOW + 30_001, false],
    [NOW - 1, true],
    ["not a date", true],
    [undefined, true],
  ])("a token expiring at %s is expiring: %s", (at, expected) => {
    const expiration = typeof at === "number" ? new Date(at).toISOString() : at;
    expect(isExpiring({ token: "t", expiration })).toBe(expected);
  });
});

describe("apiFetch answers", () => {
  it.each([
    [
      "message and code",
      json(400, { message: "Dolent", code: "BAD", error: "x" }, "Bad Request"),
      "Dolent",
      "BAD",
    ],
    [
      "error_description before error",
      json(400, { error_description: "desc", error: "err" }, "Bad Request"),
      "desc",
      undefined,
    ],
    [
      "error alone",
      json(400, { error: "err" }, "Bad Request"),
      "err",
      undefined,
    ],
    [
      "null message skipped",
      json(400, { message: null, error: "err" }, "Bad Request"),
      "err",
      undefined,
    ],
    [
      "non-text message as text",
      json(400, { message: 7 }, "Bad Request"),
      "7",
      undefined,
    ],
    [
      "empty message kept",
      json(400, { message: "" }, "Bad Request"),
      "",
      undefined,
    ],
    ["empty body", raw(502, null, "Bad Gateway"), "Bad Gateway", undefined],
    [
      "not JSON",
      raw(500, "<html>oops</html>", "Internal Server Error"),
      "Internal Server Error",
      undefined,
    ],
    [
      "JSON but not an object",
      json(500, ["message"], "Internal Server Error"),
      "Internal Server Error",
      undefined,
    ],
  ])("%s", async (_, response, message, code) => {
    service.on("GET /x", response);
    const error = (await failure(apiFetch(`${BASE}/x`))) as ApiError;
    expect(error).toBeInstanceOf(ApiError);
    expect(error.name).toBe("ApiError");
    expect([error.status, error.message, error.code]).toEqual([
      response.status,
      message,
      code,
    ]);
  });

  it.each([
    ["204", raw(204, null)],
    ["empty 200", raw(200, "")],
  ])("%s yields nothing", async (_, response) => {
    service.on("GET /x", response);
    await expect(apiFetch(`${BASE}/x`)).resolves.toBeUndefined();
  });

  it("a 2xx answer that is not JSON fails without quoting it", async () => {
    service.on("GET /x", raw(200, "secret-token-abc"));
    const error = (await failure(apiFetch(`${BASE}/x`))) as Error;
    expect(error).toBeInstanceOf(SyntaxError);
    expect(error.message).not.toContain("secret");
  });

  it.each([
    ["the client's failure", new CommandFailure("could not connect: refused")],
    ["a bare text", "could not connect: refused"],
  ])(
    "a transport failure (%s) becomes a TransportError that keeps the client's words",
    async (_, reject) => {
      service.on("GET /x", { reject });
      await expect(apiFetch(`${BASE}/x`)).rejects.toMatchObject({
        name: "TransportError",
        detail: "could not connect: refused",
      });
    },
  );

  it("sends the bearer and a JSON body, and nothing else", async () => {
    service.on("POST /x", json(200, { ok: 1 }));
    await expect(
      apiFetch(`${BASE}/x`, { method: "POST", bearer: "T", body: { a: "à" } }),
    ).resolves.toEqual({ ok: 1 });
    expect(service.requests[0]).toEqual({
      method: "POST",
      path: "/x",
      headers: {
        Authorization: "Bearer T",
        "Content-Type": "application/json",
      },
      body: { a: "à" },
    });
  });
});

describe("login", () => {
  it("stores the pair exactly as the service gave it", async () => {
    service.on(
      "POST /auth/login",
      json(200, tokenAnswer("A", NOW + HOUR, "R", NOW + 2 * HOUR)),
    );
    await login("anna@gestoria.cat", " pass ");
    expect(service.requests[0].body).toEqual({
      email: "anna@gestoria.cat",
      password: " pass ",
    });
    expect(service.requests[0].headers.Authorization).toBeUndefined();
    expect(service.store.text).toBe(
      stored("A", NOW + HOUR, "R", NOW + 2 * HOUR),
    );
  });

  it.each([
    [
      json(401, { message: "nope", code: "X" }),
      401,
      "Correu o contrasenya incorrectes.",
    ],
    [
      json(403, { message: "suspended", code: "S" }),
      403,
      "El teu compte està suspès. Contacta amb l’administrador de Durnavel.",
    ],
    [json(400, { message: "Falta el correu" }), 400, "Falta el correu"],
  ])(
    "a refusal keeps earlier tokens: %#",
    async (response, status, message) => {
      service.store.text = fresh;
      service.on("POST /auth/login", response);
      const error = (await failure(login("a@b.c", "p"))) as ApiError;
      expect([error.status, error.message]).toEqual([status, message]);
      if (status !== 400) expect(error.code).toBeUndefined();
      expect(service.store.text).toBe(fresh);
    },
  );

  it("a failure to store the pair passes on with its kind, and nothing is kept", async () => {
    service.on(
      "POST /auth/login",
      json(200, tokenAnswer("A", NOW + HOUR, "R", NOW + 2 * HOUR)),
    );
    const locked = new CommandFailure("save tokens: locked", "keyringLocked");
    service.store.failSave = locked;
    await expect(login("a@b.c", "p")).rejects.toBe(locked);
    expect(service.store.text).toBeNull();
  });
});

describe("session and renewal", () => {
  it.each([
    ["nothing stored", null, false],
    ["not JSON", "{oops", false],
    ["null", "null", false],
    ["both fresh", fresh, true],
    [
      "access fresh, refresh expired",
      stored("A", NOW + HOUR, "R", NOW - 1),
      true,
    ],
    [
      "access expiring, refresh fresh",
      stored("A", NOW + 10_000, "R", NOW + HOUR),
      true,
    ],
    ["both expiring", stored("A", NOW + 30_000, "R", NOW + 30_000), false],
  ])("hasSession: %s", async (_, text, expected) => {
    service.store.text = text;
    await expect(hasSession()).resolves.toBe(expected);
    expect(service.requests).toEqual([]);
    expect(service.commands).toEqual(["tokens_load"]);
  });

  it("hasSession fails on a stored value without its token objects", async () => {
    service.store.text = JSON.stringify({
      accessToken: { token: "A", expiration: "2030-01-01T00:00:00Z" },
    });
    await expect(hasSession()).rejects.toThrow("refreshToken");
  });

  it("a fresh access token is used without a request, even with the refresh token expired", async () => {
    service.store.text = stored("A", NOW + HOUR, "R", NOW - 1);
    await expect(getAccessToken()).resolves.toBe("A");
    expect(service.requests).toEqual([]);
  });

  it("both expiring: clears the pair and ends the session without a request", async () => {
    service.store.text = stored("A", NOW + 30_000, "R", NOW - 1);
    expect(await failure(getAccessToken())).toBeInstanceOf(SessionExpiredError);
    expect(service.store.text).toBeNull();
    expect(service.requests).toEqual([]);
  });

  it("nothing stored: session expired, nothing cleared", async () => {
    expect(await failure(getAccessToken())).toBeInstanceOf(SessionExpiredError);
    expect(service.commands).toEqual(["tokens_load"]);
  });

  it("renews with the refresh token and stores the new pair", async () => {
    service.store.text = stored("A", NOW + 20_000, "R", NOW + HOUR);
    service.on(
      "GET /auth/refresh",
      json(200, tokenAnswer("A2", NOW + HOUR, "R2", NOW + 2 * HOUR)),
    );
    await expect(getAccessToken()).resolves.toBe("A2");
    expect(service.requests[0].headers).toEqual({ Authorization: "Bearer R" });
    expect(service.requests[0].body).toBeUndefined();
    expect(service.store.text).toBe(
      stored("A2", NOW + HOUR, "R2", NOW + 2 * HOUR),
    );
  });

  it.each([
    [401, "ends", true],
    [403, "ends", true],
    [500, "keeps", false],
  ])("a renewal answered %d %s the session", async (status, _, ends) => {
    const before = stored("A", NOW + 20_000, "R", NOW + HOUR);
    service.store.text = before;
    service.on("GET /auth/refresh", json(status, { message: "m" }, "S"));
    const error = await failure(getAccessToken());
    if (ends) {
      expect(error).toBeInstanceOf(SessionExpiredError);
      expect(service.store.text).toBeNull();
    } else {
      expect((error as ApiError).status).toBe(500);
      expect(service.store.text).toBe(before);
    }
  });

  it.each([
    ["a transport failure", { reject: "timed out" }],
    ["an answer without tokens", json(200, { accessToken: { value: "A2" } })],
  ])("%s during renewal keeps the stored pair", async (_, answer) => {
    const before = stored("A", NOW + 20_000, "R", NOW + HOUR);
    service.store.text = before;
    service.on("GET /auth/refresh", answer);
    await expect(getAccessToken()).rejects.toBeDefined();
    expect(service.store.text).toBe(before);
  });

  // The service rotates refresh tokens: once renewed, the stored pair is spent, so a keyring that cannot take
  // the new one must not send the spent one again (it would be answered 401 and end the session).
  it("a renewal while the keyring cannot write goes on with the renewed pair", async () => {
    service.store.text = stored("A", NOW + 20_000, "R", NOW + HOUR);
    service.store.failSave = new CommandFailure(
      "save tokens: locked",
      "keyringLocked",
    );
    service.on(
      "GET /auth/refresh",
      json(200, tokenAnswer("A2", NOW + 40_000, "R2", NOW + 2 * HOUR)),
    );
    await expect(getAccessToken()).resolves.toBe("A2");
    vi.setSystemTime(NOW + 20_000); // A2 is expiring in turn
    service.on(
      "GET /auth/refresh",
      json(200, tokenAnswer("A3", NOW + HOUR, "R3", NOW + 2 * HOUR)),
    );
    await expect(getAccessToken()).resolves.toBe("A3");
    expect(service.requests.map((r) => r.headers.Authorization)).toEqual([
      "Bearer R",
      "Bearer R2",
    ]);
    const saves = service.invoke.mock.calls.filter(
      ([c]) => c === "tokens_save",
    );
    expect(saves.every(([, args]) => args?.keepUnwritten === true)).toBe(true);
  });

  it("a failed clear reaches the caller in place of the expiry", async () => {
    service.store.text = stored("A", NOW, "R", NOW);
    service.store.failClear = "clear tokens: locked";
    await expect(getAccessToken()).rejects.toEqual(
      new CommandFailure("clear tokens: locked"),
    );
  });
});

describe("concurrent callers share one renewal", () => {
  it("five callers at once send one refresh and all get the new token", async () => {
    service.store.text = stored("A", NOW + 1000, "R", NOW + HOUR);
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    service.on("GET /auth/refresh", async () => {
      await gate;
      return json(200, tokenAnswer("A2", NOW + HOUR, "R2", NOW + 2 * HOUR));
    });
    const callers = Array.from({ length: 5 }, () => getAccessToken());
    // Waits for the request however slow the machine: Vitest's default gives up after 1 s of wall clock.
    await vi.waitFor(() => expect(service.requests).toHaveLength(1), {
      timeout: 20_000,
    });
    release();
    await expect(Promise.all(callers)).resolves.toEqual([
      "A2",
      "A2",
      "A2",
      "A2",
      "A2",
    ]);
    expect(service.requests).toHaveLength(1);
  });

  it("a caller that read the old pair just before the new one was stored does not spend the old refresh token", async () => {
    service.store.text = stored("A", NOW + 1000, "R", NOW + HOUR);
    service.on(
      "GET /auth/refresh",
      json(200, tokenAnswer("A2", NOW + HOUR, "R2", NOW + 2 * HOUR)),
      json(401, {}),
    );
    const oldPair = service.store.text;
    await expect(getAccessToken()).resolves.toBe("A2");
    // The late caller's token read answers with the pair as it was before the renewal.
    service.invoke.mockImplementationOnce(async () => oldPair);
    await expect(getAccessToken()).resolves.toBe("A2");
    expect(service.requests).toHaveLength(1);
    expect(service.store.text).toBe(
      stored("A2", NOW + HOUR, "R2", NOW + 2 * HOUR),
    );
  });

  it("a failed renewal is not remembered: the next caller tries again", async () => {
    service.store.text = stored("A", NOW + 1000, "R", NOW + HOUR);
    service.on(
      "GET /auth/refresh",
      json(503, {}, "Service Unavailable"),
      json(200, tokenAnswer("A2", NOW + HOUR, "R2", NOW + 2 * HOUR)),
    );
    await expect(getAccessToken()).rejects.toBeInstanceOf(ApiError);
    await expect(getAccessToken()).resolves.toBe("A2");
    expect(service.requests).toHaveLength(2);
  });
});

describe("authorised requests", () => {
  it("401 clears the pair and ends the session; 403 reaches the caller with the pair kept", async () => {
    service.store.text = fresh;
    service.on(
      "GET /settings",
      json(403, { message: "Prohibit", code: "NO" }, "Forbidden"),
    );
    const forbidden = (await failure(authedFetch("/settings"))) as ApiError;
    expect([forbidden.status, forbidden.message, forbidden.code]).toEqual([
      403,
      "Prohibit",
      "NO",
    ]);
    expect(service.store.text).toBe(fresh);

    service.on("GET /settings", json(401, {}, "Unauthorized"));
    expect(await failure(authedFetch("/settings"))).toBeInstanceOf(
      SessionExpiredError,
    );
    expect(service.store.text).toBeNull();
    expect(service.requests.map((r) => r.headers.Authorization)).toEqual([
      "Bearer A1",
      "Bearer A1",
    ]);
  });

  it("logout ends the session at the service and clears the pair, whatever the service says", async () => {
    service.store.text = fresh;
    service.on("DELETE /auth/logout", json(500, {}));
    await logout();
    expect(service.requests[0]).toMatchObject({
      method: "DELETE",
      path: "/auth/logout",
      headers: { Authorization: "Bearer A1" },
    });
    expect(service.store.text).toBeNull();
  });

  it("logout without a session sends nothing and still clears", async () => {
    await logout();
    expect(service.requests).toEqual([]);
    expect(service.commands).toEqual(["tokens_load", "tokens_clear"]);
  });
});

describe("endpoints", () => {
  beforeEach(() => {
    service.store.text = fresh;
  });

  it("empty lists send nothing", async () => {
    await expect(getSyncStatus([])).resolves.toEqual(new Map());
    await reportMoves([]);
    expect(service.requests).toEqual([]);
  });

  it("sync status keys paths in a map, so a path never meets an object's own properties", async () => {
    service.on(
      "POST /sync/status",
      json(200, { items: { "/A/constructor": { fileId: "f" } } }),
    );
    const items = await getSyncStatus(["/A/constructor", "/A/toString"]);
    expect(items.get("/A/constructor")).toEqual({ fileId: "f" });
    expect(items.get("/A/toString")).toBeUndefined();
    expect(service.requests[0].body).toEqual({
      paths: ["/A/constructor", "/A/toString"],
    });
  });

  it("sync status asked again gives the same map while the answer's text is the same, and a new one when it is not", async () => {
    const answer = (fileId: string) =>
      json(200, { items: { "/A/x.pdf": { fileId } } });
    service.on("POST /sync/status", answer("f"));
    const first = await getSyncStatus(["/A/x.pdf"]);
    expect(await getSyncStatus(["/A/x.pdf"])).toBe(first);
    service.on("POST /sync/status", answer("g"));
    const changed = await getSyncStatus(["/A/x.pdf"]);
    expect(changed).not.toBe(first);
    expect(changed.get("/A/x.pdf")).toEqual({ fileId: "g" });
    expect(first.get("/A/x.pdf")).toEqual({ fileId: "f" });
    service.on("POST /sync/status", answer("f"));
    expect((await getSyncStatus(["/A/x.pdf"])).get("/A/x.pdf")).toEqual({
      fileId: "f",
    });
    expect(service.requests).toHaveLength(4);
  });

  it("renameDevice patches the record with this computer's id, or fails with 404 without a patch", async () => {
    service.on(
      "GET /devices",
      json(200, [
        { _id: "d1", syncthingId: "OTHER" },
        { _id: "d2", syncthingId: "ME" },
      ]),
    );
    service.on("PATCH /devices/d2", raw(204, null));
    await renameDevice("ME", "Portàtil");
    expect(service.requests[1]).toMatchObject({
      method: "PATCH",
      path: "/devices/d2",
      body: { name: "Portàtil" },
    });

    const error = (await failure(renameDevice("NOBODY", "x"))) as ApiError;
    expect([error.status, error.message, error.code]).toEqual([
      404,
      "Aquest ordinador no està registrat a Durnavel.",
      undefined,
    ]);
    expect(service.requests.filter((r) => r.method === "PATCH")).toHaveLength(
      1,
    );
  });

  it("file events build the query in order, leaving out empty filters", async () => {
    service.on(
      "GET /file-events",
      json(200, { items: [], pagination: { nextPage: null } }),
    );
    await listFileEvents({
      page: 1,
      limit: 200,
      action: "",
      workspaceId: "w 1",
      to: "2026-03-01",
    });
    expect(service.requests[0].path).toBe(
      "/file-events?page=1&limit=200&workspaceId=w+1&to=2026-03-01",
    );
  });

  it.each([
    [{ clientMail: { enabled: true } }, true],
    [{ clientMail: { enabled: "true" } }, false],
    [{}, false],
  ])("client mail %o", async (answer, enabled) => {
    service.on("GET /settings", json(200, answer));
    await expect(getClientMail()).resolves.toEqual({ enabled });
  });

  it("an answer that lacks what the operation reads fails", async () => {
    service.on("GET /settings", raw(200, ""));
    service.on("GET /devices/server-identity", json(200, { deviceId: "X" }));
    await expect(getClientMail()).rejects.toThrow();
    await expect(getServerIdentity()).rejects.toThrow();
  });
});
