// The selection of a list in the way of a desktop file manager, as pure state changes.

export interface SelectionState {
  selected: ReadonlySet<string>;
  anchor: string | null;
  cursor: string | null;
}

export interface Modifiers {
  ctrlKey?: boolean;
  metaKey?: boolean;
  shiftKey?: boolean;
}

export const EMPTY_SELECTION: SelectionState = {
  selected: new Set(),
  anchor: null,
  cursor: null,
};

function range(keys: readonly string[], a: string | null, b: string): Set<string> {
  const i = a === null ? -1 : keys.indexOf(a);
  const j = keys.indexOf(b);
  if (i < 0 || j < 0) return new Set([b]);
  return new Set(keys.slice(Math.min(i, j), Math.max(i, j) + 1));
}

export function only(key: string): SelectionState {
  return { selected: new Set([key]), anchor: key, cursor: key };
}

export function clickRow(
  state: SelectionState,
  keys: readonly string[],
  key: string,
  mods: Modifiers,
): SelectionState {
  if (!keys.includes(key)) return state;
  if (mods.ctrlKey || mods.metaKey) {
    const selected = new Set(state.selected);
    if (selected.has(key)) selected.delete(key);
    else selected.add(key);
    return { selected, anchor: key, cursor: key };
  }
  if (mods.shiftKey && state.anchor !== null)
    return { ...state, selected: range(keys, state.anchor, key), cursor: key };
  return only(key);
}

export function stepCursor(
  state: SelectionState,
  keys: readonly string[],
  delta: 1 | -1,
  extend: boolean,
): { state: SelectionState; key: string | null } {
  if (keys.length === 0) return { state, key: null };
  const at = state.cursor === null ? -1 : keys.indexOf(state.cursor);
  const next =
    at < 0
      ? delta > 0
        ? 0
        : keys.length - 1
      : Math.min(keys.length - 1, Math.max(0, at + delta));
  const key = keys[next];
  if (extend && state.anchor !== null)
    return {
      state: { ...state, selected: range(keys, state.anchor, key), cursor: key },
      key,
    };
  return { state: only(key), key };
}

export function selectAll(state: SelectionState, keys: readonly string[]): SelectionState {
  return { ...state, selected: new Set(keys) };
}

// After a reload: keep what is still listed; leave the state untouched when nothing went away.
export function keepListed(state: SelectionState, keys: readonly string[]): SelectionState {
  if (state.selected.size === 0) return state;
  const listed = new Set(keys);
  const kept = [...state.selected].filter((k) => listed.has(k));
  if (kept.length === state.selected.size) return state;
  return { ...state, selected: new Set(kept) };
}

export interface Rect {
  left: number;
  top: number;
  width: number;
  height: number;
}

export interface Point {
  x: number;
  y: number;
}

export function rectBetween(a: Point, b: Point): Rect {
  return {
    left: Math.min(a.x, b.x),
    top: Math.min(a.y, b.y),
    width: Math.abs(a.x - b.x),
    height: Math.abs(a.y - b.y),
  };
}

// A positive shared area; edges that only touch do not count.
export function overlaps(a: Rect, b: Rect): boolean {
  return (
    b.top < a.top + a.height &&
    b.top + b.height > a.top &&
    b.left < a.left + a.width &&
    b.left + b.width > a.left
  );
}

export const DRAG_START_PX = 5;
export const EDGE_PX = 24;
export const SCROLL_STEP_PX = 12;

export function dragStarted(from: Point, to: Point): boolean {
  return Math.hypot(to.x - from.x, to.y - from.y) >= DRAG_START_PX;
}

// How far a marquee drag scrolls the list at one pointer move: down near or below the bottom, else up near or above the top.
export function autoScroll(pointerY: number, top: number, bottom: number): number {
  if (pointerY >= bottom - EDGE_PX) return SCROLL_STEP_PX;
  if (pointerY <= top + EDGE_PX) return -SCROLL_STEP_PX;
  return 0;
}
