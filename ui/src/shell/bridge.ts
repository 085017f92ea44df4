// The page's only way to the native side: commands answered once (JSON or a failure text) and events
// pushed by the native side to the subscriptions made through the event facility. The shell puts no global
// object of its own into the page.

type Listener<T> = (payload: T) => void;

interface ReplyHandler {
  postMessage(message: unknown): Promise<unknown>;
}

interface NativeWindow {
  webkit?: { messageHandlers?: Record<string, ReplyHandler | undefined> };
}

const HANDLER = "durnavel";
export const EVENT_NAME = "durnavel:event";

function channel(): ReplyHandler {
  const handler = (window as unknown as NativeWindow).webkit?.messageHandlers?.[HANDLER];
  if (!handler) throw new Error("native command channel unavailable");
  return handler;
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
