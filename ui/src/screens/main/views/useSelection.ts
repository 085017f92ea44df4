import {
  useCallback,
  useEffect,
  useRef,
  useState,
  type MouseEvent as ReactMouseEvent,
  type RefObject,
} from "react";
import {
  autoScroll,
  clickRow,
  dragStarted,
  EMPTY_SELECTION,
  keepListed,
  only as selectOnly,
  overlaps,
  rectBetween,
  selectAll as selectEvery,
  stepCursor,
  type Modifiers,
  type Point,
  type Rect,
  type SelectionState,
} from "./selection";

export interface KeyBox {
  key: string;
  box: Rect;
}

// The boxes of the selectable rows in content coordinates. By default read from the rows in the DOM; a
// virtualised list gives its own, so that the marquee also reaches rows that are not drawn.
export type BoxesOf = (container: HTMLElement) => KeyBox[];

export function domBoxes(container: HTMLElement): KeyBox[] {
  const origin = container.getBoundingClientRect();
  const out: KeyBox[] = [];
  container.querySelectorAll<HTMLElement>("[data-select-key]").forEach((el) => {
    const r = el.getBoundingClientRect();
    out.push({
      key: el.dataset.selectKey ?? "",
      box: {
        left: r.left - origin.left + container.scrollLeft,
        top: r.top - origin.top + container.scrollTop,
        width: r.width,
        height: r.height,
      },
    });
  });
  return out;
}

const IGNORED_TARGETS = "button, a, input, textarea, select";

export function useSelection(
  keys: readonly string[],
  container: RefObject<HTMLElement | null>,
  boxesOf: BoxesOf = domBoxes,
) {
  const [state, setState] = useState<SelectionState>(EMPTY_SELECTION);
  const [marquee, setMarquee] = useState<Rect | null>(null);
  const stateRef = useRef(state);
  stateRef.current = state;
  const keysRef = useRef(keys);
  keysRef.current = keys;
  const suppressClick = useRef(false);

  useEffect(() => {
    setState((s) => keepListed(s, keys));
  }, [keys]);

  const click = useCallback((key: string, event: Modifiers) => {
    if (suppressClick.current) {
      suppressClick.current = false;
      return;
    }
    setState((s) => clickRow(s, keysRef.current, key, event));
  }, []);

  const step = useCallback((delta: 1 | -1, extend: boolean) => {
    const { state: next, key } = stepCursor(stateRef.current, keysRef.current, delta, extend);
    stateRef.current = next;
    setState(next);
    return key;
  }, []);

  const selectAll = useCallback(() => setState((s) => selectEvery(s, keysRef.current)), []);
  const clear = useCallback(() => setState(EMPTY_SELECTION), []);
  const only = useCallback((key: string) => setState(selectOnly(key)), []);

  const onMouseDown = useCallback(
    (event: ReactMouseEvent) => {
      const el = container.current;
      if (!el || event.button !== 0) return;
      const target = event.target as Element;
      if (target.closest(IGNORED_TARGETS)) return;
      const onRow = target.closest("[data-select-key]") !== null;
      const modified = event.ctrlKey || event.metaKey || event.shiftKey;
      const base = modified ? new Set(stateRef.current.selected) : new Set<string>();
      event.preventDefault();
      el.focus();
      const content = (x: number, y: number): Point => {
        const r = el.getBoundingClientRect();
        return { x: x - r.left + el.scrollLeft, y: y - r.top + el.scrollTop };
      };
      const pressWindow = { x: event.clientX, y: event.clientY };
      const pressContent = content(event.clientX, event.clientY);
      let dragging = false;

      const move = (e: MouseEvent) => {
        if (!dragging && !dragStarted(pressWindow, { x: e.clientX, y: e.clientY })) return;
        dragging = true;
        const rect = rectBetween(pressContent, content(e.clientX, e.clientY));
        setMarquee(rect);
        const selected = new Set(base);
        for (const { key, box } of boxesOf(el)) if (overlaps(rect, box)) selected.add(key);
        setState((s) => ({ ...s, selected }));
        const r = el.getBoundingClientRect();
        el.scrollTop += autoScroll(e.clientY, r.top, r.bottom);
      };
      const up = () => {
        window.removeEventListener("mousemove", move);
        window.removeEventListener("mouseup", up);
        setMarquee(null);
        if (dragging) {
          // Swallow the click the browser sends after this release, and forget it if none comes.
          suppressClick.current = true;
          setTimeout(() => {
            suppressClick.current = false;
          }, 0);
        } else if (!onRow && !modified) {
          setState(EMPTY_SELECTION);
        }
      };
      window.addEventListener("mousemove", move);
      window.addEventListener("mouseup", up);
    },
    [container, boxesOf],
  );

  return {
    selected: state.selected,
    cursor: state.cursor,
    marquee,
    click,
    step,
    selectAll,
    clear,
    only,
    onMouseDown,
  };
}
