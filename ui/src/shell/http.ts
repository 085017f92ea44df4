import { invoke } from "./bridge";

export interface HttpInit {
  method?: string;
  headers?: Record<string, string> | [string, string][];
  body?: string | Uint8Array;
  // The time limit of this request; REQUEST_LIMIT_MS when absent.
  timeoutMs?: number;
}

// How long a person waits for the office to answer before the screen says it did not.
export const REQUEST_LIMIT_MS = 30_000;
const TIMED_OUT = "request timed out";

// The whole response in one answer: one crossing of the channel each way.
interface WholeResponse {
  status: number;
  statusText: string;
  url: string;
  headers: [string, string][];
  body: string;
}

function toBase64(bytes: Uint8Array): string {
  let binary = "";
  for (let i = 0; i < bytes.length; i += 0x8000)
    binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(binary);
}

function fromBase64(text: string): Uint8Array<ArrayBuffer> {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

// Statuses whose response may carry no body.
const NULL_BODY = new Set([101, 103, 204, 205, 304]);

async function exchange(url: string, init: HttpInit, limitMs: number) {
  const headers = Array.isArray(init.headers)
    ? init.headers
    : Object.entries(init.headers ?? {});
  const body =
    init.body === undefined
      ? null
      : toBase64(
          typeof init.body === "string"
            ? new TextEncoder().encode(init.body)
            : init.body,
        );
  const whole = await invoke<WholeResponse>("plugin:http|fetch_whole", {
    method: (init.method ?? "GET").toUpperCase(),
    url,
    headers,
    body,
    timeoutMs: limitMs,
  });
  const response = new Response(
    NULL_BODY.has(whole.status) ? null : fromBase64(whole.body),
    {
      status: whole.status,
      statusText: whole.statusText,
      headers: whole.headers,
    },
  );
  Object.defineProperty(response, "url", { value: whole.url });
  return response;
}

// A request through the shell's HTTP client (the page itself may connect nowhere). Answers a standard
// Response; a transport failure (unreachable host, address outside the scope, time limit, body too large)
// rejects with the client's failure text. The client keeps the same limit and drops the request at it; the
// page's own timer makes sure the caller hears within it whatever the shell does.
export function httpFetch(url: string, init: HttpInit = {}): Promise<Response> {
  const limitMs = init.timeoutMs ?? REQUEST_LIMIT_MS;
  return new Promise<Response>((resolve, reject) => {
    const timer = setTimeout(() => reject(TIMED_OUT), limitMs);
    exchange(url, init, limitMs).then(
      (response) => {
        clearTimeout(timer);
        resolve(response);
      },
      (failure: unknown) => {
        clearTimeout(timer);
        reject(failure);
      },
    );
  });
}
