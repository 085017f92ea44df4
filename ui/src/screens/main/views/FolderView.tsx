import "./views.css";
import { Button } from "../../../components/Button";
import { dragRegion } from "../../../components/dragRegion";
import { EmptyState } from "../../../components/EmptyState";
import { FolderOpenIcon } from "../../../components/icons";
import { failureMessage } from "../../../service/failureMessage";
import { invoke } from "../../../shell/bridge";
import type { FolderEntry } from "../../../status/folderEntry";
import {
  formatListTime,
  formatTemplate,
  parseInstant,
  plural,
} from "../../../text/format";
import { texts } from "../../../text/texts";
import { PauseCircleIcon } from "../icons";
import type { FolderViewProps } from "../viewProps";
import { FileRow } from "../rows/FileRow";
import { entryId, parentPath } from "./folderModel";
import { rowOffers, rowTexts } from "./folderRow";
import { useFileDrop } from "./useFileDrop";
import { useFolderList } from "./useFolderList";
import { useFolderView } from "./useFolderView";
import { ROW_HEIGHT } from "./useVirtualRows";
import { ActionIcon } from "../rows/viewIcons";
import { WaitingBatchCard } from "../batches/WaitingBatchCard";

const SKELETON = Array.from({ length: 9 }, (_, i) => 30 + ((i * 23) % 40));

export function FolderView(props: FolderViewProps) {
  const { path, onMessage } = props;
  const view = useFolderView(props);
  const { segments, atRoot, entries, rows, statusOf, reload } = view;
  const folderName = atRoot ? props.rootLabel : segments[segments.length - 1];
  const dropShown = useFileDrop(path, folderName, onMessage, reload);

  const showFailure = (failure: unknown) => onMessage(failureMessage(failure));
  const { onNavigate, onDelete, onMove, onNotify } = props;
  const open = (entry: FolderEntry) => {
    if (entry.isDir) onNavigate(entry.path);
    else invoke("open_synced_file", { path: entry.path }).catch(showFailure);
  };
  const revealItem = (p: string) =>
    invoke("reveal_synced_file", { path: p }).catch(showFailure);

  const list = useFolderList(rows, path, atRoot, {
    onDelete: (paths) => onDelete({ paths }, reload),
    onUp: () => onNavigate(parentPath(segments)),
    onOpen: open,
    onReveal: (p) => void revealItem(p),
  });
  const { listRef, blockRef, selection, from, to, selectedFiles } = list;

  // Counted once the whole listing is in, not from its first screen of rows.
  const count =
    entries && view.whole
      ? plural(entries.length, texts.folder.itemsOne, texts.folder.items)
      : null;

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
        className={`folder-list${list.barShown ? " folder-list-bar" : ""}`}
        role="listbox"
        aria-multiselectable="true"
        aria-label={folderName}
        aria-activedescendant={list.cursorRow && entryId(list.cursorRow.path)}
        tabIndex={0}
        onMouseDown={selection.onMouseDown}
        onKeyDown={list.onKeyDown}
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
            const { deletable, notify, exclude } = rowOffers(
              entry,
              info,
              status,
              view.batchFiles.get(entry.path),
            );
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
                  deletable
                    ? () => onDelete({ paths: [entry.path] }, reload)
                    : undefined
                }
                onNotify={notify ? () => onNotify(notify, reload) : undefined}
                onExclude={
                  exclude
                    ? () => props.onExclude(exclude.batch, exclude.fileId)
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
