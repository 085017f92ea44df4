import { useEffect, type RefObject } from "react";

// A running animation makes the web view draw a frame at every step, even where nothing of it can be seen,
// so a turning or pulsing mark stands still while it is scrolled out of view: the attribute below stops
// its animation (and its children's; the theme holds the rule) and the pulse's steps. One observer serves
// every mark.
export const OFF_VIEW_ATTRIBUTE = "data-off-view";

let shared: IntersectionObserver | null = null;
// Told after marks went into or out of view: the pulse's one timer stops once none is in view.
const viewChanged = new Set<() => void>();

export function onViewChange(listener: () => void): () => void {
  viewChanged.add(listener);
  return () => viewChanged.delete(listener);
}

function observer(): IntersectionObserver | null {
  if (shared) return shared;
  if (typeof IntersectionObserver === "undefined") return null;
  shared = new IntersectionObserver((entries) => {
    for (const { target, isIntersecting } of entries) {
      if (!isIntersecting) {
        target.setAttribute(OFF_VIEW_ATTRIBUTE, "");
      } else {
        target.removeAttribute(OFF_VIEW_ATTRIBUTE);
      }
    }
    for (const listener of viewChanged) listener();
  });
  return shared;
}

// Keeps the element's motion running only while it is in view (when `moving`; else it is left alone).
export function useMotionInView(
  ref: RefObject<Element | null>,
  { moving = true }: { moving?: boolean } = {},
): void {
  useEffect(() => {
    const element = ref.current;
    const watch = observer();
    if (!moving || !element || !watch) return;
    watch.observe(element);
    return () => {
      watch.unobserve(element);
      element.removeAttribute(OFF_VIEW_ATTRIBUTE);
    };
  }, [ref, moving]);
}
