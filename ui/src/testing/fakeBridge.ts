// A stand-in for the native bridge in unit tests: events are emitted by the test, registration can be held
// back to show what happens when a component goes before it completes.
import { vi } from "vitest";

type Handler = (payload: unknown) => void;

export function createFakeBridge() {
  const handlers = new Map<string, Set<Handler>>();
  let holdRegistration = false;
  const held: (() => void)[] = [];

  const listen = vi.fn((event: string, handler: Handler) => {
    const register = () => {
      const set = handlers.get(event) ?? new Set<Handler>();
      handlers.set(event, set);
      set.add(handler);
      return () => {
        set.delete(handler);
      };
    };
    if (!holdRegistration) return Promise.resolve(register());
    return new Promise<() => void>((resolve) =>
      held.push(() => resolve(register())),
    );
  });

  const invoke = vi.fn(
    async (_name: string, _args?: unknown): Promise<unknown> => undefined,
  );
  return {
    invoke,
    listen,
    emit(event: string, payload: unknown = null) {
      for (const handler of [...(handlers.get(event) ?? [])]) handler(payload);
    },
    listeners(event: string): number {
      return handlers.get(event)?.size ?? 0;
    },
    holdRegistrations(hold: boolean) {
      holdRegistration = hold;
    },
    completeRegistrations() {
      for (const complete of held.splice(0)) complete();
    },
  };
}
