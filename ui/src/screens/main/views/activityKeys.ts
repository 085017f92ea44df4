// What a key pressed on the activity list does, tested in this order, the first match acting.

import type { KeyPress } from "./folderKeys";

export type ActivityKeyAction =
  | { kind: "clear" }
  | { kind: "step"; delta: 1 | -1 }
  | { kind: "delete" }
  | { kind: "open" }
  | { kind: "reveal" };

export interface ActivityKey {
  action: ActivityKeyAction | null;
  // Whether the browser's own action for the key is suppressed.
  preventDefault: boolean;
}

const NOTHING: ActivityKey = { action: null, preventDefault: false };

// `hasRows`: the list shows at least one row; `actionable`: a row is selected and its file was not deleted.
export function activityKey(
  press: KeyPress,
  hasRows: boolean,
  actionable: boolean,
): ActivityKey {
  if (!hasRows) return NOTHING;
  const ctrl = press.ctrlKey === true || press.metaKey === true;
  if (press.key === "Escape")
    return { action: { kind: "clear" }, preventDefault: false };
  if (press.key === "ArrowDown" || press.key === "ArrowUp")
    return {
      action: { kind: "step", delta: press.key === "ArrowDown" ? 1 : -1 },
      preventDefault: true,
    };
  if (!actionable) return NOTHING;
  if (press.key === "Delete" || (ctrl && press.key === "Backspace"))
    return { action: { kind: "delete" }, preventDefault: true };
  if (press.key === "Enter")
    return { action: { kind: "open" }, preventDefault: false };
  if (ctrl && press.key.toLowerCase() === "r")
    return { action: { kind: "reveal" }, preventDefault: true };
  return NOTHING;
}

// The row the cursor moves to: the first when none is selected, else one step, kept within the list.
export function steppedRow(at: number, delta: 1 | -1, count: number): number {
  return at < 0 ? 0 : Math.min(count - 1, Math.max(0, at + delta));
}
