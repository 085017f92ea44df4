// Listens to a native event for as long as the caller holds on. Registration is asynchronous: when the caller
// lets go before it completes, the listener is removed as soon as it does, and no event reaches the caller.
import { listen } from "../../../shell/bridge";

export function subscribe<T>(
  event: string,
  handler: (payload: T) => void,
): () => void {
  let gone = false;
  let stop: (() => void) | null = null;
  // A refused registration is not retried; it reaches the page's log of unhandled failures.
  void Promise.resolve(
    listen<T>(event, (payload) => {
      if (!gone) handler(payload);
    }),
  ).then((unlisten) => {
    if (gone) unlisten();
    else stop = unlisten;
  });
  return () => {
    gone = true;
    stop?.();
    stop = null;
  };
}
