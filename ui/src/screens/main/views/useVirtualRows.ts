import { useCallback, useEffect, useState, type RefObject } from "react";

export const ROW_HEIGHT = 46;
const OVERSCAN = 6;
// Before the list has a size (or where nothing lays out) this much height is drawn. It is taller than the
// list ever is in the window, so that the first measurement finds the drawn rows enough and draws nothing again.
const FALLBACK_HEIGHT = 1_200;

export interface RowRange {
  from: number;
  to: number;
}

// The rows a list must hold for a view of the given height, offset pixels down its rows, overscan included;
// the caller cuts it at the length of the list. The range drawn so far is kept while it covers the rows in
// view and is not much wider than needed, so that scrolling within the overscan, a new listing and the first
// measurement draw nothing again.
export function nextRange(
  current: RowRange,
  offset: number,
  height: number,
): RowRange {
  const first = Math.max(0, Math.floor(offset / ROW_HEIGHT));
  const last = Math.max(first, Math.ceil((offset + height) / ROW_HEIGHT));
  const wanted = { from: Math.max(0, first - OVERSCAN), to: last + OVERSCAN };
  const covers = current.from <= first && current.to >= last;
  const tooWide =
    current.to - current.from > wanted.to - wanted.from + 4 * OVERSCAN;
  if (covers && !tooWide) return current;
  return wanted.from === current.from && wanted.to === current.to
    ? current
    : wanted;
}

// The slice of a long fixed-height list that the scrolling container shows, so only those rows are in the DOM.
export function useVirtualRows(
  container: RefObject<HTMLElement | null>,
  rowsBlock: RefObject<HTMLElement | null>,
  count: number,
) {
  // The listing's length only cuts the range: a new listing needs no measurement before its first frame, and the
  // observer sees the block change height.
  const [range, setRange] = useState<RowRange>(() =>
    nextRange({ from: 0, to: 0 }, 0, FALLBACK_HEIGHT),
  );
  const measure = useCallback(() => {
    const el = container.current;
    if (!el) return;
    const offset = el.scrollTop - (rowsBlock.current?.offsetTop ?? 0);
    const height = el.clientHeight || FALLBACK_HEIGHT;
    setRange((r) => nextRange(r, offset, height));
  }, [container, rowsBlock]);
  // The first measurement comes before any listing (the list shows its placeholder meanwhile): it sets the
  // range to the list's real height, as if the rows began at its top (whatever comes above them only hides
  // some), so that the first frame of a listing draws all it shows and no row far below the fold.
  const measureFirst = useCallback(() => {
    const el = container.current;
    if (!el || !el.clientHeight) return;
    setRange(nextRange({ from: 0, to: 0 }, el.scrollTop, el.clientHeight));
  }, [container]);

  useEffect(() => {
    const el = container.current;
    if (!el) return;
    if (count === 0) measureFirst();
    else measure();
    el.addEventListener("scroll", measure, { passive: true });
    const observer =
      typeof ResizeObserver === "undefined"
        ? null
        : new ResizeObserver(measure);
    observer?.observe(el);
    if (rowsBlock.current) observer?.observe(rowsBlock.current);
    return () => {
      el.removeEventListener("scroll", measure);
      observer?.disconnect();
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- measured again only through the listeners, not per count
  }, [container, rowsBlock, measure, measureFirst]);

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

  // A shorter listing than the range drawn so far is cut at once, before any measurement.
  return {
    from: Math.min(range.from, count),
    to: Math.min(range.to, count),
    reveal,
  };
}
