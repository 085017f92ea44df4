// Draws React elements into jsdom for the page's unit tests, with every update flushed through act().
import { act, type ReactNode } from "react";
import { createRoot, type Root } from "react-dom/client";

(
  globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }
).IS_REACT_ACT_ENVIRONMENT = true;

const mounted: { root: Root; host: HTMLElement }[] = [];

export function render(node: ReactNode) {
  const host = document.createElement("div");
  document.body.appendChild(host);
  const root = createRoot(host);
  act(() => root.render(node));
  mounted.push({ root, host });
  return {
    host,
    rerender: (next: ReactNode) => act(() => root.render(next)),
    unmount: () => act(() => root.unmount()),
  };
}

export function cleanup() {
  for (const { root, host } of mounted.splice(0)) {
    act(() => root.unmount());
    host.remove();
  }
}

// Lets pending promises settle and flushes the updates they cause.
export async function settle(rounds = 5) {
  for (let i = 0; i < rounds; i++) await act(async () => {});
}

export function click(el: Element | null) {
  if (!el) throw new Error("nothing to click");
  act(() => (el as HTMLElement).click());
}

export function press(key: string, target: EventTarget = window) {
  act(() => {
    target.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true }));
  });
}

// Types into a controlled input or text area the way React notices it.
export function type(input: Element | null, value: string) {
  const kind =
    input instanceof HTMLInputElement
      ? HTMLInputElement
      : input instanceof HTMLTextAreaElement
        ? HTMLTextAreaElement
        : null;
  if (!input || !kind) throw new Error("not an input");
  const setter = Object.getOwnPropertyDescriptor(kind.prototype, "value")!.set!;
  act(() => {
    setter.call(input, value);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

export function byText(
  root: ParentNode,
  text: string,
  selector = "*",
): HTMLElement | null {
  return (
    [...root.querySelectorAll<HTMLElement>(selector)].find(
      (el) =>
        el.textContent === text &&
        [...el.children].every((c) => c.textContent !== text),
    ) ?? null
  );
}
