// The page's only way to the native side: commands answered once (JSON or a failure text) and events
// pushed by the native side to the subscriptions made through the event facility. The shell puts no global
// object of its own into the page.
//
// Events come over one long response: the bridge fetches the page's event stream once and reads it for as
// long as the page lives. Each line is one event; each becomes, in order, a DOM event on the window, which
// the listeners receive.

import { failureFromAnswer } from "./commandFailure";

type Listener<T> = (payload: T) => void;

interface ReplyHandler {
  postMessage(message: unknown): Promise<unknown>;
}

interface NativeWindow {
  webkit?: { messageHandlers?: Record<string, ReplyHandler | undefined> };
}

const HANDLER = "durnavel";
export const EVENT_NAME = "durnavel:event";
const EVENT_STREAM = "/events";
// After the stream ends or fails (the page is going away, say), the next one is opened this long after.
export const EVENTS_RETRY_MS = 1000;

function channel(): ReplyHandler {
  const handler = (window as unknown as NativeWindow).webkit?.messageHandlers?.[HANDLER];
  if (!handler) throw new Error("native command channel unavailable");
  return handler;
}

function dispatchLine(line: string) {
  if (!line) return;
  let detail: { event: string; payload: unknown };
  try {
    detail = JSON.parse(line);
  } catch {
    console.error("event stream: a line that is not JSON", line);
    return;
  }
  window.dispatchEvent(new CustomEvent(EVENT_NAME, { detail }));
}

async function readEventStream() {
  const response = await fetch(EVENT_STREAM, { cache: "no-store" });
  if (!response.ok || !response.body) throw new Error(`event stream: ${response.status}`);
  const reader = response.body.getReader();
  const decoder = new TextDecoder();
  let partial = "";
  for (;;) {
    const { value, done } = await reader.read();
    if (done) return;
    const lines = (partial + decoder.decode(value, { stream: true })).split("\n");
    partial = lines.pop() ?? "";
    lines.forEach(dispatchLine);
  }
}

let receiving = false;

// Starts receiving the native side's events, once for the life of the page. A line cut short by the end of
// a stream is not an event: the native side sends it again, whole, on the next stream.
function receiveEvents() {
  if (receiving || !inNativeWindow()) return;
  receiving = true;
  const again = () => setTimeout(() => readEventStream().then(again, again), EVENTS_RETRY_MS);
  readEventStream().then(again, again);
}

interface Answer {
  ok: boolean;
  value: unknown;
  kind?: unknown;
  item?: unknown;
}

async function call(name: string, args: Record<string, unknown>): Promise<Answer> {
  const reply = (await channel().postMessage(JSON.stringify({ cmd: name, args }))) as string;
  return JSON.parse(reply) as Answer;
}

// Calls a native command. Resolves with its JSON result; rejects with its CommandFailure: the failure's
// text, and beside it its kind and item, which callers decide on instead of the text.
export async function invoke<T = unknown>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  const answer = await call(name, args);
  if (answer.ok) return answer.value as T;
  throw failureFromAnswer(answer);
}

// Whether the page runs in the application's window, where the native side answers.
export function inNativeWindow(): boolean {
  return !!(window as unknown as NativeWindow).webkit?.messageHandlers?.[HANDLER];
}

// The path under the page's own scheme from which a command's answer is read as it arrives.
const READ_PREFIX = "/read/";

// Calls a native command whose answer may be large (only those the native side lets the page read this way)
// and gives its answer's JSON text as the body of a response, to read as it arrives: the command may send its
// beginning ahead of the rest. A failure rejects as a CommandFailure, as invoke's does; a body cut short is
// the reader's to see.
export async function invokeRead(
  name: string,
  args: Record<string, unknown> = {},
): Promise<Response> {
  if (!inNativeWindow()) throw new Error("native command channel unavailable");
  const response = await fetch(
    `${READ_PREFIX}${name}?${encodeURIComponent(JSON.stringify(args))}`,
    { cache: "no-store" },
  );
  if (response.ok) return response;
  throw failureFromAnswer(
    JSON.parse(await response.text()) as Parameters<
      typeof failureFromAnswer
    >[0],
  );
}

// Subscribes to a native event. Resolves, once the native side delivers the event, with the function that
// ends the subscription (calling it again, or after the subscription is gone, does nothing).
export async function listen<T = unknown>(event: string, listener: Listener<T>): Promise<() => void> {
  const onEvent = (e: Event) => {
    const detail = (e as CustomEvent<{ event: string; payload: T }>).detail;
    if (detail && detail.event === event) listener(detail.payload);
  };
  window.addEventListener(EVENT_NAME, onEvent);
  receiveEvents();
  let eventId: number;
  try {
    eventId = await invoke<number>("plugin:event|listen", { event });
  } catch (failure) {
    window.removeEventListener(EVENT_NAME, onEvent);
    throw failure;
  }
  let active = true;
  return () => {
    if (!active) return;
    active = false;
    window.removeEventListener(EVENT_NAME, onEvent);
    invoke("plugin:event|unlisten", { event, eventId }).catch(() => undefined);
  };
}
