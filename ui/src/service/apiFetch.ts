import { CommandFailure } from "../shell/commandFailure";
import { httpFetch } from "../shell/http";
import { ApiError } from "./errors";
import { TransportError } from "./transportFailure";

export interface FetchOptions {
  method?: string;
  bearer?: string;
  body?: unknown;
  // How long a person waits for this answer; the client's own limit when absent.
  timeoutMs?: number;
  // The last answer of a request asked again and again: an answer of the same text is that same value.
  memo?: AnswerMemo;
}

// Kept by the caller between requests; filled by apiFetch.
export interface AnswerMemo {
  text?: string;
  value?: unknown;
}

const encoder = new TextEncoder();

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

// The message of a failed answer: the service's own words when it gave any, else the status text.
function errorFrom(
  status: number,
  statusText: string,
  text: string | null,
): ApiError {
  let body: unknown;
  try {
    body = text === null ? undefined : JSON.parse(text);
  } catch {
    body = undefined;
  }
  if (!isObject(body)) return new ApiError(status, statusText);
  const said = [body.message, body.error_description, body.error].find(
    (v) => v !== undefined && v !== null,
  );
  const code =
    body.code === undefined || body.code === null
      ? undefined
      : String(body.code);
  return new ApiError(
    status,
    said === undefined ? statusText : String(said),
    code,
  );
}

// The parser's own message may quote the answer, which can hold a token: fail with a plain text instead.
function parseAnswer(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch {
    throw new SyntaxError("the service's answer is not JSON");
  }
}

// One request through the shell's HTTP facility. Yields the parsed JSON answer, or undefined for an empty one.
export async function apiFetch(
  url: string,
  options: FetchOptions = {},
): Promise<unknown> {
  const headers: [string, string][] = [];
  if (options.bearer !== undefined)
    headers.push(["Authorization", `Bearer ${options.bearer}`]);
  let body: Uint8Array | undefined;
  if (options.body !== undefined) {
    headers.push(["Content-Type", "application/json"]);
    body = encoder.encode(JSON.stringify(options.body));
  }
  let response: Response;
  try {
    response = await httpFetch(url, {
      method: options.method ?? "GET",
      headers,
      body,
      timeoutMs: options.timeoutMs,
    });
  } catch (failure) {
    // The client fails with its text (its own time limit) or its command's failure when no answer came;
    // anything else passes as it is.
    if (typeof failure === "string") throw new TransportError(failure);
    if (failure instanceof CommandFailure)
      throw new TransportError(failure.text);
    throw failure;
  }
  if (response.status < 200 || response.status > 299) {
    let text: string | null;
    try {
      text = await response.text();
    } catch {
      text = null;
    }
    throw errorFrom(response.status, response.statusText, text);
  }
  const text = await response.text();
  if (text === "") return undefined;
  const memo = options.memo;
  if (memo?.text === text) return memo.value;
  const value = parseAnswer(text);
  if (memo) {
    memo.text = text;
    memo.value = value;
  }
  return value;
}
