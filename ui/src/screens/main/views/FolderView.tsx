import "./views.css";
import {
  useCallback,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  type KeyboardEvent,
} from "react";
import { Button } from "../../../components/Button";
import { dragRegion } from "../../../components/dragRegion";
import { EmptyState } from "../../../components/EmptyState";
import { FolderOpenIcon } from "../../../components/icons";
import { failureMessage } from "../../../service/failureMessage";
import type { PathSyncInfo } from "../../../service/records";
import { invoke } from "../../../shell/bridge";
import type { FolderEntry } from "../../../status/folderEntry";
import {
  formatListTime,
  formatSize,
  formatTemplate,
  parseInstant,
  plural,
} from "../../../text/format";
import { texts } from "../../../text/texts";
import { PauseCircleIcon } from "../icons";
import type { FolderViewProps } from "../viewProps";
import { joinPresent } from "../batches/batchState";
import { FileRow } from "../rows/FileRow";
import { folderKey } from "./folderKeys";
import { entryId, parentPath } from "./folderModel";
import { useFileDrop } from "./useFileDrop";
import { useFolderView } from "./useFolderView";
import { useSelection, type KeyBox } from "./useSelection";
import { ROW_HEIGHT, useVirtualRows } from "./useVirtualRows";
import { ActionIcon } from "../rows/viewIcons";
import { WaitingBatchCard } from "../batches/WaitingBatchCard";

// The time and second line of a row, worked out only for the rows on screen.
function rowTexts(
  entry: FolderEntry,
  info: PathSyncInfo | undefined,
  now: number,
) {
  const addedAt = parseInstant(info?.addedAt);
  const time = !Number.isNaN(addedAt)
    ? formatListTime(addedAt, now)
    : entry.modifiedMs
      ? formatListTime(entry.modifiedMs, now)
      : "";
  const secondary = entry.incoming
    ? texts.file.incoming
    : entry.isDir
      ? ""
      : joinPresent([formatSize(entry.size), info?.addedBy]);
  return { time, secondary };
}

const SKELETON = Array.from({ length: 9 }, (_, i) => 30 + ((i * 23) % 40));
// The room the list's foot gains while the selection bar shows (its bottom padding, 64 px instead of 8).
const BAR_ROOM = 56;

export function FolderView(props: FolderViewProps) {
  const { path, onMessage } = props;
  const view = useFolderView(props);
  const { segments, atRoot, entries, rows, statusOf, reload } = view;
  const folderName = atRoot ? props.rootLabel : segments[segments.length - 1];
  const dropShown = useFileDrop(path, folderName, onMessage, reload);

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

  const showFailure = (failure: unknown) => onMessage(failureMessage(failure));
  const { onNavigate, onDelete, onMove, onNotify } = props;
  const open = (entry: FolderEntry) => {
    if (entry.isDir) onNavigate(entry.path);
    else invoke("open_synced_file", { path: entry.path }).catch(showFailure);
  };
  const revealItem = (p: string) =>
    invoke("reveal_synced_file", { path: p }).catch(showFailure);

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
        if (selectedFiles.length > 0)
          onDelete({ paths: selectedFiles }, reload);
        break;
      case "up":
        onNavigate(parentPath(segments));
        break;
      case "open":
        if (single) open(single);
        break;
      case "reveal":
        if (single) void revealItem(single.path);
        break;
    }
  };

  // Counted once the whole listing is in, not from its first screen of rows.
  const count =
    entries && view.whole
      ? plural(entries.length, texts.folder.itemsOne, texts.folder.items)
      : null;
  const cursorRow =
    selection.cursor !== null
      ? rows[indexOf(selection.cursor) ?? -1]
      : undefined;

  return (
    <div className="folder-view" data-view="folder">
      <header className="folder-header" {...dragRegion}>
        <nav className="crumbs" {...dragRegion}>
          {[props.rootLabel, ...segments].map((label, k) =>
            k === segments.length ? (
              <span key={k} className="crumb-current" aria-current="page">
                {k > 0 && <ChevronGap />}
                <span className="ellipsis">{label}</span>
              </span>
            ) : (
              <span key={k} className={`crumb${k === 0 ? " crumb-root" : ""}`}>
                {k > 0 && <ChevronGap />}
                <button
                  type="button"
                  className="crumb-button"
                  onClick={() =>
                    onNavigate("/" + segments.slice(0, k).join("/"))
                  }
                >
                  {label}
                </button>
              </span>
            ),
          )}
          {count && <span className="crumb-count">{count}</span>}
        </nav>
        <Button
          variant="secondary"
          size="sm"
          icon={<FolderOpenIcon size={16} />}
          onClick={() =>
            invoke("open_sync_folder", { path }).catch(showFailure)
          }
        >
          {texts.nav.openFolder}
        </Button>
      </header>
      <div
        ref={listRef}
        className={`folder-list${barShown ? " folder-list-bar" : ""}`}
        role="listbox"
        aria-multiselectable="true"
        aria-label={folderName}
        aria-activedescendant={cursorRow && entryId(cursorRow.path)}
        tabIndex={0}
        onMouseDown={selection.onMouseDown}
        onKeyDown={onKeyDown}
      >
        {selection.marquee && (
          <div
            className="marquee"
            style={{
              left: selection.marquee.left,
              top: selection.marquee.top,
              width: selection.marquee.width,
              height: selection.marquee.height,
            }}
          />
        )}
        {entries === null && !view.failed && (
          <div className="folder-skeleton" aria-hidden="true">
            {SKELETON.map((w, i) => (
              <div key={i} className="skeleton-row">
                <span className="skeleton-square" />
                <span className="skeleton-bar" style={{ width: `${w}%` }} />
              </div>
            ))}
          </div>
        )}
        {entries === null && view.failed && (
          <EmptyState
            title={texts.folder.loadError}
            action={
              <Button variant="secondary" size="sm" onClick={reload}>
                {texts.common.retry}
              </Button>
            }
          />
        )}
        {props.syncPaused && (
          <div className="paused-banner">
            <span className="paused-banner-icon">
              <PauseCircleIcon size={16} />
            </span>
            <span className="paused-banner-text">
              {texts.folder.syncPaused}
            </span>
            <Button
              variant="secondary"
              size="sm"
              onClick={() => invoke("sync_toggle_pause").catch(showFailure)}
            >
              {texts.sync.resume}
            </Button>
          </div>
        )}
        {view.cards.map((card, i) => (
          <WaitingBatchCard
            key={card.headingId ?? i}
            batch={card.batch}
            rows={card.rows}
            headingId={card.headingId}
            sending={card.sending}
            onSendNow={(b) => props.onSendNow(b, reload)}
            onPause={props.onPause}
            onExclude={props.onExclude}
            onDelete={(p) => onDelete({ paths: [p] }, reload)}
            onMessage={onMessage}
            timeOf={(iso) => formatListTime(parseInstant(iso))}
            onOpenFolder={onNavigate}
          />
        ))}
        {entries !== null &&
          entries.length === 0 &&
          view.batches.length === 0 && (
            <EmptyState
              icon={<ActionIcon name="tray" size={32} />}
              title={texts.folder.empty}
              description={texts.folder.emptyHint}
            />
          )}
        <div
          ref={blockRef}
          className="rows-block"
          style={{ height: rows.length * ROW_HEIGHT }}
        >
          {rows.slice(from, to).map((entry, k) => {
            const i = from + k;
            const info = view.statuses.get(entry.path);
            const { time, secondary } = rowTexts(entry, info, view.now);
            const status = statusOf(entry);
            const batchFile = view.batchFiles.get(entry.path);
            const target =
              status?.canNotify && info?.workspaceId
                ? {
                    workspaceId: info.workspaceId,
                    fileId: info.fileId,
                    fileName: entry.name,
                  }
                : null;
            return (
              <FileRow
                key={entry.path}
                id={entryId(entry.path)}
                style={{ top: i * ROW_HEIGHT }}
                name={entry.name}
                isDir={entry.isDir}
                secondary={secondary}
                status={status}
                time={time}
                selected={selection.selected.has(entry.path)}
                selectKey={entry.incoming ? undefined : entry.path}
                inert={entry.incoming}
                actionsOnHover
                onSelect={(e) => selection.click(entry.path, e)}
                onOpen={() => open(entry)}
                onReveal={() => void revealItem(entry.path)}
                onDelete={
                  entry.isDir || batchFile?.state.going
                    ? undefined
                    : () => onDelete({ paths: [entry.path] }, reload)
                }
                onNotify={target ? () => onNotify(target, reload) : undefined}
                onExclude={
                  batchFile && !batchFile.state.going
                    ? () =>
                        props.onExclude(batchFile.batch, batchFile.file.fileId)
                    : undefined
                }
              />
            );
          })}
        </div>
      </div>
      {selectedFiles.length > 0 && (
        <div
          className="selection-bar"
          role="toolbar"
          aria-label={plural(
            selectedFiles.length,
            texts.selection.countOne,
            texts.selection.countMany,
          )}
        >
          <span className="selection-count">
            {plural(
              selectedFiles.length,
              texts.selection.countOne,
              texts.selection.countMany,
            )}
          </span>
          <Button
            variant="ghost"
            size="sm"
            icon={<ActionIcon name="arrowRight" />}
            onClick={() => onMove({ paths: selectedFiles }, reload)}
          >
            {texts.selection.move}
          </Button>
          <Button
            variant="ghost"
            size="sm"
            className="selection-delete"
            icon={<ActionIcon name="delete" />}
            onClick={() => onDelete({ paths: selectedFiles }, reload)}
          >
            {texts.selection.delete}
          </Button>
          <button
            type="button"
            className="selection-clear"
            title={texts.selection.clear}
            aria-label={texts.selection.clear}
            onClick={selection.clear}
          >
            <ActionIcon name="x" />
          </button>
        </div>
      )}
      {dropShown && (
        <div className="drop-target">
          <ActionIcon name="tray" size={20} />
          <span>
            {formatTemplate(texts.folder.dropHere, { name: folderName })}
          </span>
        </div>
      )}
    </div>
  );
}

function ChevronGap() {
  return (
    <span className="crumb-chevron">
      <ActionIcon name="chevron" size={16} />
    </span>
  );
}
