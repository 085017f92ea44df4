import { useEffect, type RefObject } from "react";

// A running animation makes the web view draw a frame at every step, even where nothing of it can be seen,
// so a turning or pulsing mark stands still while it is scrolled out of view: the attribute below stops
// its animation (and its children's), and the theme holds the rule. One observer serves every mark.
export const OFF_VIEW_ATTRIBUTE = "data-off-view";

const restarts = new WeakMap<Element, (() => string) | undefined>();
let shared: IntersectionObserver | null = null;

function observer(): IntersectionObserver | null {
  if (shared) return shared;
  if (typeof IntersectionObserver === "undefined") return null;
  shared = new IntersectionObserver((entries) => {
    for (const { target, isIntersecting } of entries) {
      if (!isIntersecting) {
        target.setAttribute(OFF_VIEW_ATTRIBUTE, "");
      } else if (target.hasAttribute(OFF_VIEW_ATTRIBUTE)) {
        const delay = restarts.get(target)?.();
        if (delay !== undefined && target instanceof HTMLElement)
          target.style.animationDelay = delay;
        target.removeAttribute(OFF_VIEW_ATTRIBUTE);
      }
    }
  });
  return shared;
}

// Keeps the element's animation running only while it is in view (when `moving`; else it is left alone).
// `restartDelay`, when given, answers the animation delay it takes when it comes back into view (for a mark
// that keeps in step with others).
export function useMotionInView(
  ref: RefObject<Element | null>,
  {
    moving = true,
    restartDelay,
  }: { moving?: boolean; restartDelay?: () => string } = {},
): void {
  useEffect(() => {
    const element = ref.current;
    const watch = observer();
    if (!moving || !element || !watch) return;
    restarts.set(element, restartDelay);
    watch.observe(element);
    return () => {
      watch.unobserve(element);
      restarts.delete(element);
      element.removeAttribute(OFF_VIEW_ATTRIBUTE);
    };
  }, [ref, moving, restartDelay]);
}
