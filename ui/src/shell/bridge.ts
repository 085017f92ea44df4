// The page's only way to the native side: commands answered once (JSON or a failure text) and events
// pushed by the native side to the subscriptions made through the event facility. The shell puts no global
// object of its own into the page.
//
// Events come over a held request: the bridge keeps one message to the events handler pending, the native
// side answers it with the batch of events queued since the last answer, and the bridge asks again at once.
// Each event of a batch becomes, in order, a DOM event on the window, which the listeners receive.

type Listener<T> = (payload: T) => void;

interface ReplyHandler {
  postMessage(message: unknown): Promise<unknown>;
}

interface NativeWindow {
  webkit?: { messageHandlers?: Record<string, ReplyHandler | undefined> };
}

const HANDLER = "durnavel";
const EVENTS_HANDLER = "durnavelEvents";
export const EVENT_NAME = "durnavel:event";
// After a failed request for events (the native side refused it), the next one waits this long.
export const EVENTS_RETRY_MS = 1000;

interface EventRecord {
  event: string;
  payload: unknown;
}

function handlerNamed(name: string): ReplyHandler | undefined {
  return (window as unknown as NativeWindow).webkit?.messageHandlers?.[name];
}

function channel(): ReplyHandler {
  const handler = handlerNamed(HANDLER);
  if (!handler) throw new Error("native command channel unavailable");
  return handler;
}

let receiving = false;

// Starts the loop that receives the native side's events, once for the life of the page.
function receiveEvents() {
  const handler = handlerNamed(EVENTS_HANDLER);
  if (receiving || !handler) return;
  receiving = true;
  const next = () => {
    handler.postMessage("next").then(
      (reply) => {
        next();
        for (const detail of JSON.parse(reply as string) as EventRecord[])
          window.dispatchEvent(new CustomEvent(EVENT_NAME, { detail }));
      },
      () => setTimeout(next, EVENTS_RETRY_MS),
    );
  };
  next();
}

// Calls a native command. Resolves with its JSON result; rejects with its failure text (a plain string).
export async function invoke<T = unknown>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  const reply = (await channel().postMessage(JSON.stringify({ cmd: name, args }))) as string;
  const answer = JSON.parse(reply) as { ok: boolean; value: unknown };
  if (answer.ok) return answer.value as T;
  throw answer.value;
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
