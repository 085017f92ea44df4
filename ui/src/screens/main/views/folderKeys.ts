// What a key pressed on the folder list does, tested in this order, the first match acting.

export type FolderKeyAction =
  | { kind: "clear" }
  | { kind: "step"; delta: 1 | -1; extend: boolean }
  | { kind: "selectAll" }
  | { kind: "delete" }
  | { kind: "up" }
  | { kind: "open" }
  | { kind: "reveal" };

export interface KeyPress {
  key: string;
  ctrlKey?: boolean;
  metaKey?: boolean;
  shiftKey?: boolean;
}

export interface FolderKey {
  action: FolderKeyAction | null;
  // Whether the browser's own action for the key is suppressed.
  preventDefault: boolean;
}

const act = (action: FolderKeyAction, preventDefault = false): FolderKey => ({
  action,
  preventDefault,
});
const NOTHING: FolderKey = { action: null, preventDefault: false };

export function folderKey(
  press: KeyPress,
  atRoot: boolean,
  oneSelected: boolean,
): FolderKey {
  const ctrl = press.ctrlKey === true || press.metaKey === true;
  const letter = press.key.toLowerCase();
  if (press.key === "Escape") return act({ kind: "clear" });
  if (press.key === "ArrowDown" || press.key === "ArrowUp")
    return act(
      {
        kind: "step",
        delta: press.key === "ArrowDown" ? 1 : -1,
        extend: press.shiftKey === true,
      },
      true,
    );
  if (ctrl && letter === "a") return act({ kind: "selectAll" }, true);
  if (press.key === "Delete" || (ctrl && press.key === "Backspace"))
    return act({ kind: "delete" }, true);
  if (press.key === "Backspace") return atRoot ? NOTHING : act({ kind: "up" });
  if (press.key === "Enter")
    return oneSelected ? act({ kind: "open" }) : NOTHING;
  if (ctrl && letter === "r")
    return oneSelected ? act({ kind: "reveal" }, true) : NOTHING;
  return NOTHING;
}
