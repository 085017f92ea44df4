// The folder list's workings apart from its drawing: its focus when another folder opens, the selection
// with the marquee over every row, drawn or not, the rows in view, the room the selection bar takes, and
// what each key does.
import {
  useCallback,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  type KeyboardEvent,
} from "react";
import type { FolderEntry } from "../../../status/folderEntry";
import { folderKey } from "./folderKeys";
import { useSelection, type KeyBox } from "./useSelection";
import { ROW_HEIGHT, useVirtualRows } from "./useVirtualRows";

// The room the list's foot gains while the selection bar shows (its bottom padding, 64 px instead of 8).
const BAR_ROOM = 56;

// What the keys act with: the files to delete, the folder above, an entry to open or show.
export interface ListActions {
  onDelete: (paths: string[]) => void;
  onUp: () => void;
  onOpen: (entry: FolderEntry) => void;
  onReveal: (path: string) => void;
}

export function useFolderList(
  rows: readonly FolderEntry[],
  path: string,
  atRoot: boolean,
  actions: ListActions,
) {
  const listRef = useRef<HTMLDivElement>(null);
  const blockRef = useRef<HTMLDivElement>(null);
  // A folder opened from inside the view (a double click, Enter, Backspace, a breadcrumb) takes the place of
  // the list that had the focus: the new list takes it, so the keys keep working.
  useEffect(() => {
    const active = document.activeElement;
    if (active === null || active === document.body)
      listRef.current?.focus({ preventScroll: true });
  }, [path]);

  const keys = useMemo(
    () => rows.filter((e) => !e.incoming).map((e) => e.path),
    [rows],
  );
  // Built on the first key step or cursor lookup, not for every listing.
  const indexOf = useMemo(() => {
    let index: Map<string, number> | null = null;
    return (key: string) => {
      index ??= new Map(rows.map((e, i) => [e.path, i]));
      return index.get(key);
    };
  }, [rows]);
  // The marquee reaches every row, drawn or not: their boxes follow from the fixed row height.
  const boxesOf = useCallback(
    (el: HTMLElement): KeyBox[] => {
      const block = blockRef.current;
      if (!block) return [];
      const left = block.offsetLeft;
      const width = block.clientWidth || el.clientWidth;
      const out: KeyBox[] = [];
      rows.forEach((e, i) => {
        if (!e.incoming)
          out.push({
            key: e.path,
            box: {
              left,
              top: block.offsetTop + i * ROW_HEIGHT,
              width,
              height: ROW_HEIGHT,
            },
          });
      });
      return out;
    },
    [rows],
  );
  const selection = useSelection(keys, listRef, boxesOf);
  const { from, to, reveal } = useVirtualRows(listRef, blockRef, rows.length);

  const selectedRows = useMemo(
    () =>
      selection.selected.size === 0
        ? []
        : rows.filter((e) => selection.selected.has(e.path)),
    [rows, selection.selected],
  );
  const selectedFiles = useMemo(
    () => selectedRows.filter((e) => !e.isDir).map((e) => e.path),
    [selectedRows],
  );
  // The selection bar floats over the list's foot, and the list makes room for it below its last row. A
  // list scrolled to its end when the bar comes stays at its end, so that the bar covers no row.
  const barShown = selectedFiles.length > 0;
  useLayoutEffect(() => {
    const list = listRef.current;
    if (!barShown || !list) return;
    const below = list.scrollHeight - list.clientHeight - list.scrollTop;
    if (below <= BAR_ROOM) list.scrollTop = list.scrollHeight;
  }, [barShown]);

  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    const single = selectedRows.length === 1 ? selectedRows[0] : null;
    const { action, preventDefault } = folderKey(e, atRoot, single !== null);
    if (preventDefault) e.preventDefault();
    switch (action?.kind) {
      case "clear":
        selection.clear();
        break;
      case "step": {
        const key = selection.step(action.delta, action.extend);
        if (key !== null) reveal(indexOf(key) ?? 0);
        break;
      }
      case "selectAll":
        selection.selectAll();
        break;
      case "delete":
        if (selectedFiles.length > 0) actions.onDelete(selectedFiles);
        break;
      case "up":
        actions.onUp();
        break;
      case "open":
        if (single) actions.onOpen(single);
        break;
      case "reveal":
        if (single) actions.onReveal(single.path);
        break;
    }
  };

  const cursorRow =
    selection.cursor !== null
      ? rows[indexOf(selection.cursor) ?? -1]
      : undefined;

  return {
    listRef,
    blockRef,
    selection,
    from,
    to,
    selectedFiles,
    barShown,
    cursorRow,
    onKeyDown,
  };
}
