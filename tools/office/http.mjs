// Small pieces of HTTP shared by the service and the control API: errors with a status and a code, reading
// a JSON body, answering JSON, and the loopback checks.

export class HttpError extends Error {
  // `body` replaces the usual {message, code} answer, for the endpoints that answer errors in another form.
  constructor(status, message, code, body) {
    super(message);
    this.status = status;
    this.code = code;
    this.body = body;
  }
}

export const fail = (status, message, code) => {
  throw new HttpError(status, message, code);
};

export const failWithBody = (status, body) => {
  throw new HttpError(status, String(body?.error_description ?? body?.error ?? status), undefined, body);
};

const MAX_BODY = 1 << 20;

// The request's body parsed as JSON; undefined when it is empty.
export async function readJson(req) {
  const chunks = [];
  let size = 0;
  for await (const chunk of req) {
    size += chunk.length;
    if (size > MAX_BODY) fail(413, "El cos de la petició és massa gran.", "BODY_TOO_LARGE");
    chunks.push(chunk);
  }
  const text = Buffer.concat(chunks).toString("utf8");
  if (text.trim() === "") return undefined;
  try {
    return JSON.parse(text);
  } catch {
    fail(400, "El cos de la petició no és JSON vàlid.", "INVALID_JSON");
  }
}

export function sendJson(res, status, body) {
  if (body === undefined || status === 204) {
    res.writeHead(status).end();
    return;
  }
  const text = JSON.stringify(body);
  res.writeHead(status, {
    "Content-Type": "application/json; charset=utf-8",
    "Content-Length": Buffer.byteLength(text),
  });
  res.end(text);
}

export function sendError(res, error) {
  if (error instanceof HttpError)
    sendJson(res, error.status, error.body ?? { message: error.message, code: error.code });
  else sendJson(res, 500, { message: String(error?.message ?? error), code: "INTERNAL" });
}

const LOOPBACK_ADDRESSES = new Set(["127.0.0.1", "::1", "::ffff:127.0.0.1"]);
const LOOPBACK_HOSTS = new Set(["localhost", "127.0.0.1", "[::1]"]);

export const fromLoopback = (req) => LOOPBACK_ADDRESSES.has(req.socket.remoteAddress);

// The Host header names this machine's loopback (so that a page of another site, resolved to 127.0.0.1 by
// its own DNS, cannot drive the control API from a browser).
export function hostIsLoopback(req) {
  const host = String(req.headers.host ?? "").toLowerCase();
  const name = host.startsWith("[") ? host.slice(0, host.indexOf("]") + 1) : host.split(":")[0];
  return LOOPBACK_HOSTS.has(name);
}
