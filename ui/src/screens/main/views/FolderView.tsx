import "./views.css";
import {
  useCallback,
  useEffect,
  useMemo,
  useReducer,
  useRef,
  useState,
  type KeyboardEvent,
} from "react";
import { flushSync } from "react-dom";
import { Button } from "../../../components/Button";
import { dragRegion } from "../../../components/dragRegion";
import { EmptyState } from "../../../components/EmptyState";
import { getSyncStatus, SessionExpiredError } from "../../../service";
import type { PathSyncInfo } from "../../../service/records";
import { invoke } from "../../../shell/bridge";
import { onDragDropEvent } from "../../../shell/dragDrop";
import { listFolder } from "../../../shell/folderListing";
import { notifiedRecently, type FileStatus } from "../../../status/fileStatus";
import type { FolderEntry } from "../../../status/folderEntry";
import { isMarked, subscribeMarks } from "../../../status/marks";
import { clientOfPath } from "../../../status/paths";
import { formatCount, formatListTime, formatSize, formatTemplate, parseInstant, plural } from "../../../text/format";
import { texts } from "../../../text/texts";
import { useInterval } from "../refresh/useInterval";
import { usePollClock } from "../refresh/usePollClock";
import { usePolledState } from "../refresh/usePolledState";
import { useSyncChanged } from "../refresh/useSyncChanged";
import type { FolderViewProps } from "../viewProps";
import { joinPresent } from "./batchState";
import { FileRow } from "./FileRow";
import { entryId, findArrivals, parentPath, rowStatus, statusRequestPaths } from "./folderModel";
import { useSelection, type KeyBox } from "./useSelection";
import { ROW_HEIGHT, useVirtualRows } from "./useVirtualRows";
import { ActionIcon } from "./viewIcons";
import { FolderOpenIcon } from "../../../components/icons";
import { WaitingBatchCard } from "./WaitingBatchCard";
import { PauseCircleIcon } from "../icons";

const failureText = (failure: unknown) =>
  typeof failure === "string" ? failure : failure instanceof Error ? failure.message : String(failure);

// Set when a listing arrives, so that the time to its first frame can be measured.
export const LISTED_MARK = "folder-listed";

// The time and second line of a row, worked out only for the rows on screen.
function rowTexts(entry: FolderEntry, info: PathSyncInfo | undefined) {
  const addedAt = parseInstant(info?.addedAt);
  const time = !Number.isNaN(addedAt)
    ? formatListTime(addedAt)
    : entry.modifiedMs
      ? formatListTime(entry.modifiedMs)
      : "";
  const secondary = entry.incoming
    ? texts.file.incoming
    : entry.isDir
      ? ""
      : joinPresent([formatSize(entry.size), info?.addedBy]);
  return { time, secondary };
}

const SKELETON = Array.from({ length: 9 }, (_, i) => 30 + ((i * 23) % 40));

export function FolderView(props: FolderViewProps) {
  const { path, visible, syncPaused, clientMailEnabled, waiting, onMessage, onSessionExpired } = props;
  const segments = useMemo(() => path.split("/").filter((s) => s !== ""), [path]);
  const atRoot = segments.length === 0;
  const folderName = atRoot ? props.rootLabel : segments[segments.length - 1];

  const [entries, setEntries] = usePolledState<FolderEntry[] | null>(null);
  const [statuses, setStatuses] = usePolledState<Map<string, PathSyncInfo>>(() => new Map());
  const [failed, setFailed] = usePolledState(false);
  const [dropShown, setDropShown] = useState(false);
  const [markTick, bumpMarks] = useReducer((n: number) => n + 1, 0);
  const [clockTick, afterPoll, setTimeLimited] = usePollClock();
  const previous = useRef<Set<string> | null>(null);
  const firstSeen = useRef(new Map<string, number>());
  const pathRef = useRef(path);
  pathRef.current = path;

  const reload = useCallback(async () => {
    const asked = path;
    let list: FolderEntry[];
    try {
      list = await listFolder(asked);
    } catch {
      if (pathRef.current === asked) setFailed(true);
      return;
    }
    if (pathRef.current !== asked) return;
    performance.mark(LISTED_MARK);
    const now = Date.now();
    if (previous.current)
      for (const e of list)
        if (!e.isDir && !previous.current.has(e.path)) firstSeen.current.set(e.path, now);
    previous.current = new Set(list.map((e) => e.path));
    // Drawn in this task: left to the scheduler, the rows wait behind whatever else is queued and may miss
    // the next frame.
    flushSync(() => {
      setEntries(list);
      setFailed(false);
      afterPoll();
    });
    getSyncStatus(statusRequestPaths(list)).then(
      (answer) => {
        if (pathRef.current === asked) setStatuses(answer);
      },
      (failure) => {
        if (failure instanceof SessionExpiredError) onSessionExpired();
      },
    );
  }, [path, onSessionExpired, afterPoll]);
  const reloadNow = useCallback(() => void reload(), [reload]);

  useEffect(() => subscribeMarks(bumpMarks), []);

  // The client's pending notice, shown as a card in place of its files' rows.
  const client = segments[0] ?? null;
  const batch = useMemo(
    () =>
      clientMailEnabled === true && client !== null
        ? (waiting.find((b) => b.files.length > 0 && clientOfPath(b.files[0].path) === client) ?? null)
        : null,
    [clientMailEnabled, client, waiting],
  );
  const batchPaths = useMemo(() => new Set(batch?.files.map((f) => f.path) ?? []), [batch]);
  const batchIds = batch?.files.map((f) => f.fileId).join(",") ?? "";
  const rememberedIds = useRef(batchIds);
  useEffect(() => {
    if (rememberedIds.current === batchIds) return;
    rememberedIds.current = batchIds;
    void reload();
  }, [batchIds, reload]);

  const arrivals = useMemo(
    () =>
      findArrivals({
        atRoot,
        syncPaused,
        clientMailEnabled,
        entries,
        statuses,
        batchPaths,
        firstSeen: firstSeen.current,
        now: Date.now(),
      }),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [atRoot, syncPaused, clientMailEnabled, entries, statuses, batchPaths, clockTick],
  );
  const arrivalCount = arrivals.length;
  const { onArrivals } = props;
  useEffect(() => onArrivals(arrivalCount), [onArrivals, arrivalCount]);
  useEffect(() => () => onArrivals(0), [onArrivals]);

  // Only the hidden paths are taken out here; a row's record, status and element id are looked up when it is drawn.
  const rows = useMemo(() => {
    const listed = entries ?? [];
    if (batchPaths.size === 0 && arrivals.length === 0) return listed;
    const hidden = new Set([...batchPaths, ...arrivals.map((a) => a.path)]);
    return listed.filter((e) => !hidden.has(e.path));
  }, [entries, batchPaths, arrivals]);

  // Cached per listing: a new answer or status record makes a new cache.
  const statusOf = useMemo(() => {
    void rows;
    void markTick;
    void clockTick;
    const known = new Map<string, FileStatus | null>();
    return (entry: FolderEntry) => {
      let s = known.get(entry.path);
      if (s === undefined) {
        const info = statuses.get(entry.path);
        s = rowStatus(entry, info, syncPaused, clientMailEnabled, isMarked(info?.fileId));
        known.set(entry.path, s);
      }
      return s;
    };
  }, [rows, statuses, syncPaused, clientMailEnabled, markTick, clockTick]);

  const keys = useMemo(() => rows.filter((e) => !e.incoming).map((e) => e.path), [rows]);
  // Built on the first key step or cursor lookup, not for every listing.
  const indexOf = useMemo(() => {
    let index: Map<string, number> | null = null;
    return (key: string) => {
      index ??= new Map(rows.map((e, i) => [e.path, i]));
      return index.get(key);
    };
  }, [rows]);

  const period = useMemo(() => {
    if (arrivalCount > 0) return 1_500;
    // Only a row with a service record can be sending or sent.
    const moving =
      statuses.size > 0 &&
      rows.some((e) => {
        const info = statuses.get(e.path);
        if (!info) return false;
        const key = statusOf(e)?.key;
        return key === "sending" || (key === "sent" && notifiedRecently(info));
      });
    return moving ? 3_000 : 30_000;
  }, [arrivalCount, rows, statuses, statusOf]);
  // Arrivals and sending or recently sent files shorten the period; a notice's grace period shows as scheduled.
  const timeLimited = useMemo(
    () =>
      period < 30_000 ||
      (statuses.size > 0 && rows.some((e) => statuses.has(e.path) && statusOf(e)?.key === "scheduled")),
    [period, rows, statuses, statusOf],
  );
  useEffect(() => setTimeLimited(timeLimited), [setTimeLimited, timeLimited]);
  useInterval(reload, period, visible);
  useSyncChanged(reload, visible);

  const listRef = useRef<HTMLDivElement>(null);
  const blockRef = useRef<HTMLDivElement>(null);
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
            box: { left, top: block.offsetTop + i * ROW_HEIGHT, width, height: ROW_HEIGHT },
          });
      });
      return out;
    },
    [rows],
  );
  const selection = useSelection(keys, listRef, boxesOf);
  const { from, to, reveal } = useVirtualRows(listRef, blockRef, rows.length);

  const selectedRows = useMemo(
    () => (selection.selected.size === 0 ? [] : rows.filter((e) => selection.selected.has(e.path))),
    [rows, selection.selected],
  );
  const selectedFiles = useMemo(
    () => selectedRows.filter((e) => !e.isDir).map((e) => e.path),
    [selectedRows],
  );

  const showFailure = (failure: unknown) => onMessage(failureText(failure));
  const { onNavigate, onDelete, onMove, onNotify } = props;
  const open = (entry: FolderEntry) => {
    if (entry.isDir) onNavigate(entry.path);
    else invoke("open_synced_file", { path: entry.path }).catch(showFailure);
  };
  const revealItem = (p: string) => invoke("reveal_synced_file", { path: p }).catch(showFailure);

  // Files dropped on the window are copied into this folder.
  useEffect(() => {
    let stop: (() => void) | null = null;
    let gone = false;
    void onDragDropEvent((e) => {
      if (e.type === "enter" || e.type === "over") setDropShown(true);
      else if (e.type === "leave") setDropShown(false);
      else {
        setDropShown(false);
        if (!e.paths || e.paths.length === 0) return;
        invoke<string[]>("import_files", { into: path, sources: e.paths }).then((copies) => {
          const n = Array.isArray(copies) ? copies.length : 0;
          onMessage(
            formatTemplate(n === 1 ? texts.folder.copiedOne : texts.folder.copiedMany, {
              n: formatCount(n),
              name: folderName,
            }),
          );
          void reload();
        }, showFailure);
      }
    }).then(
      (unlisten) => {
        if (gone) unlisten();
        else stop = unlisten;
      },
      () => {},
    );
    return () => {
      gone = true;
      stop?.();
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [path]);

  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    const ctrl = e.ctrlKey || e.metaKey;
    const single = selectedRows.length === 1 ? selectedRows[0] : null;
    if (e.key === "Escape") selection.clear();
    else if (e.key === "ArrowDown" || e.key === "ArrowUp") {
      e.preventDefault();
      const key = selection.step(e.key === "ArrowDown" ? 1 : -1, e.shiftKey);
      if (key !== null) reveal(indexOf(key) ?? 0);
    } else if (ctrl && e.key.toLowerCase() === "a") {
      e.preventDefault();
      selection.selectAll();
    } else if (e.key === "Delete" || (ctrl && e.key === "Backspace")) {
      e.preventDefault();
      if (selectedFiles.length > 0) onDelete({ paths: selectedFiles }, reloadNow);
    } else if (e.key === "Backspace") {
      if (!atRoot) onNavigate(parentPath(segments));
    } else if (e.key === "Enter") {
      if (single) open(single);
    } else if (ctrl && e.key.toLowerCase() === "r") {
      if (single) {
        e.preventDefault();
        void revealItem(single.path);
      }
    }
  };

  const count = entries
    ? plural(entries.length, texts.folder.itemsOne, texts.folder.items)
    : null;
  const cursorRow = selection.cursor !== null ? rows[indexOf(selection.cursor) ?? -1] : undefined;
  const showCard = batch !== null || arrivals.length > 0;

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
                  onClick={() => onNavigate("/" + segments.slice(0, k).join("/"))}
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
          onClick={() => invoke("open_sync_folder", { path }).catch(showFailure)}
        >
          {texts.nav.openFolder}
        </Button>
      </header>
      <div
        ref={listRef}
        className={`folder-list${selectedFiles.length > 0 ? " folder-list-bar" : ""}`}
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
        {entries === null && !failed && (
          <div className="folder-skeleton" aria-hidden="true">
            {SKELETON.map((w, i) => (
              <div key={i} className="skeleton-row">
                <span className="skeleton-square" />
                <span className="skeleton-bar" style={{ width: `${w}%` }} />
              </div>
            ))}
          </div>
        )}
        {entries === null && failed && (
          <EmptyState
            title={texts.folder.loadError}
            action={
              <Button variant="secondary" size="sm" onClick={reloadNow}>
                {texts.common.retry}
              </Button>
            }
          />
        )}
        {syncPaused && (
          <div className="paused-banner">
            <span className="paused-banner-icon">
              <PauseCircleIcon size={16} />
            </span>
            <span className="paused-banner-text">{texts.folder.syncPaused}</span>
            <Button
              variant="secondary"
              size="sm"
              onClick={() => invoke("sync_toggle_pause").catch(showFailure)}
            >
              {texts.sync.resume}
            </Button>
          </div>
        )}
        {showCard && (
          <WaitingBatchCard
            batch={batch}
            arriving={arrivals}
            sending={batch !== null && props.sendingWorkspace === batch.workspaceId}
            onSendNow={(b) => props.onSendNow(b, reloadNow)}
            onPause={props.onPause}
            onExclude={props.onExclude}
            onDelete={(p) => onDelete({ paths: [p] }, reloadNow)}
            onMessage={onMessage}
            timeOf={(iso) => formatListTime(parseInstant(iso))}
          />
        )}
        {entries !== null && entries.length === 0 && batch === null && (
          <EmptyState
            icon={<ActionIcon name="tray" size={32} />}
            title={texts.folder.empty}
            description={texts.folder.emptyHint}
          />
        )}
        <div ref={blockRef} className="rows-block" style={{ height: rows.length * ROW_HEIGHT }}>
          {rows.slice(from, to).map((entry, k) => {
            const i = from + k;
            const info = statuses.get(entry.path);
            const { time, secondary } = rowTexts(entry, info);
            const status = statusOf(entry);
            const target =
              status?.canNotify && info?.workspaceId
                ? { workspaceId: info.workspaceId, fileId: info.fileId, fileName: entry.name }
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
                onDelete={entry.isDir ? undefined : () => onDelete({ paths: [entry.path] }, reloadNow)}
                onNotify={target ? () => onNotify(target, reloadNow) : undefined}
              />
            );
          })}
        </div>
      </div>
      {selectedFiles.length > 0 && (
        <div className="selection-bar" role="toolbar" aria-label={plural(selectedFiles.length, texts.selection.countOne, texts.selection.countMany)}>
          <span className="selection-count">
            {plural(selectedFiles.length, texts.selection.countOne, texts.selection.countMany)}
          </span>
          <Button variant="ghost" size="sm" icon={<ActionIcon name="arrowRight" />} onClick={() => onMove({ paths: selectedFiles }, reloadNow)}>
            {texts.selection.move}
          </Button>
          <Button variant="ghost" size="sm" className="selection-delete" icon={<ActionIcon name="delete" />} onClick={() => onDelete({ paths: selectedFiles }, reloadNow)}>
            {texts.selection.delete}
          </Button>
          <button type="button" className="selection-clear" title={texts.selection.clear} aria-label={texts.selection.clear} onClick={selection.clear}>
            <ActionIcon name="x" />
          </button>
        </div>
      )}
      {dropShown && (
        <div className="drop-target">
          <ActionIcon name="tray" size={20} />
          <span>{formatTemplate(texts.folder.dropHere, { name: folderName })}</span>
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
