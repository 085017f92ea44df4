import { useCallback, useEffect, useState, type RefObject } from "react";

export const ROW_HEIGHT = 46;
const OVERSCAN = 6;
// Before the list has a size (or where nothing lays out) this much height is drawn.
const FALLBACK_HEIGHT = 800;

// The slice of a long fixed-height list that the scrolling container shows, so only those rows are in the DOM.
export function useVirtualRows(
  container: RefObject<HTMLElement | null>,
  rowsBlock: RefObject<HTMLElement | null>,
  count: number,
) {
  const [view, setView] = useState({ scrollTop: 0, height: 0, blockTop: 0 });
  const measure = useCallback(() => {
    const el = container.current;
    if (!el) return;
    const next = {
      scrollTop: el.scrollTop,
      height: el.clientHeight,
      blockTop: rowsBlock.current?.offsetTop ?? 0,
    };
    setView((v) =>
      v.scrollTop === next.scrollTop && v.height === next.height && v.blockTop === next.blockTop
        ? v
        : next,
    );
  }, [container, rowsBlock]);

  useEffect(() => {
    const el = container.current;
    if (!el) return;
    measure();
    el.addEventListener("scroll", measure, { passive: true });
    const observer = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(measure);
    observer?.observe(el);
    if (rowsBlock.current) observer?.observe(rowsBlock.current);
    return () => {
      el.removeEventListener("scroll", measure);
      observer?.disconnect();
    };
  }, [container, rowsBlock, measure]);

  useEffect(measure, [count, measure]);

  const height = view.height || FALLBACK_HEIGHT;
  const from = Math.max(0, Math.floor((view.scrollTop - view.blockTop) / ROW_HEIGHT) - OVERSCAN);
  const to = Math.min(
    count,
    Math.ceil((view.scrollTop - view.blockTop + height) / ROW_HEIGHT) + OVERSCAN,
  );

  // Scrolls just far enough for row i to be wholly in view.
  const reveal = useCallback(
    (i: number) => {
      const el = container.current;
      if (!el) return;
      const top = (rowsBlock.current?.offsetTop ?? 0) + i * ROW_HEIGHT;
      if (top < el.scrollTop) el.scrollTop = top;
      else if (top + ROW_HEIGHT > el.scrollTop + el.clientHeight)
        el.scrollTop = top + ROW_HEIGHT - el.clientHeight;
      measure();
    },
    [container, rowsBlock, measure],
  );

  return { from, to, reveal };
}
