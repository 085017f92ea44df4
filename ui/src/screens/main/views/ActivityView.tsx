import "./views.css";
import { useMemo, useRef, useState, type KeyboardEvent } from "react";
import { Button } from "../../../components/Button";
import { EmptyState } from "../../../components/EmptyState";
import { FolderIcon } from "../../../components/icons";
import { ViewHeader } from "../../../components/ViewHeader";
import { failureMessage } from "../../../service/failureMessage";
import { invoke } from "../../../shell/bridge";
import { parentFolders } from "../../../status/paths";
import { formatTimeOfDay, parseInstant } from "../../../text/format";
import { texts } from "../../../text/texts";
import { ClockIcon } from "../icons";
import type { ActivityViewProps } from "../viewProps";
import { activityKey, steppedRow } from "./activityKeys";
import { eventInfo, eventStatus } from "./activityModel";
import { batchRows, joinPresent, uniqueIds } from "../batches/batchState";
import { FileRow } from "../rows/FileRow";
import { useActivityView } from "./useActivityView";
import { WaitingBatchCard } from "../batches/WaitingBatchCard";

const SKELETON = Array.from({ length: 8 }, (_, i) => 40 + ((17 * i) % 35));

export function ActivityView(props: ActivityViewProps) {
  const { clientMailEnabled, onError, onDelete, onNotify } = props;
  const view = useActivityView(props);
  const { events, statuses, batches, groups, rows, marked, now } = view;
  const loadNow = view.reload;
  // A workspace may have more than one batch: each card keeps an id of its own.
  const cardIds = useMemo(
    () => uniqueIds(batches.map((b) => "waiting-" + b.workspaceId)),
    [batches],
  );
  const [selectedId, setSelectedId] = useState<string | null>(null);

  const listRef = useRef<HTMLDivElement>(null);
  const run = (command: string, path: string) =>
    invoke(command, { path }).catch((f) => onError(failureMessage(f)));
  const selected = rows.find((r) => r.identifier === selectedId) ?? null;

  const onKeyDown = (e: KeyboardEvent) => {
    const actionable = selected !== null && selected.action !== "deleted";
    const { action, preventDefault } = activityKey(
      e,
      rows.length > 0,
      actionable,
    );
    if (preventDefault) e.preventDefault();
    switch (action?.kind) {
      case "clear":
        setSelectedId(null);
        break;
      case "step": {
        const next =
          rows[
            steppedRow(
              selected ? rows.indexOf(selected) : -1,
              action.delta,
              rows.length,
            )
          ];
        setSelectedId(next.identifier);
        document
          .getElementById("row-" + next.identifier)
          ?.scrollIntoView({ block: "nearest" });
        break;
      }
      case "delete":
        if (selected) onDelete({ paths: [selected.filePath] }, loadNow);
        break;
      case "open":
        if (selected) void run("open_synced_file", selected.filePath);
        break;
      case "reveal":
        if (selected) void run("reveal_synced_file", selected.filePath);
        break;
    }
  };

  return (
    <div className="activity-view" data-view="recents">
      <ViewHeader
        title={texts.recents.title}
        subtitle={texts.recents.retention}
        actions={
          <Button
            variant="secondary"
            size="sm"
            icon={<FolderIcon size={16} />}
            onClick={() =>
              invoke("open_sync_folder", { path: null }).catch((f) =>
                onError(failureMessage(f)),
              )
            }
          >
            {texts.nav.openFolder}
          </Button>
        }
      />
      <div
        ref={listRef}
        className="activity-list"
        role="listbox"
        aria-label={texts.recents.title}
        aria-activedescendant={
          selected ? "row-" + selected.identifier : undefined
        }
        tabIndex={0}
        onMouseDown={() => setSelectedId(null)}
        onKeyDown={onKeyDown}
      >
        {events === null && !view.failed && (
          <div className="activity-skeleton" aria-hidden="true">
            <span className="skeleton-heading" />
            {SKELETON.map((w, i) => (
              <div key={i} className="skeleton-row">
                <span className="skeleton-square" />
                <span className="skeleton-lines">
                  <span className="skeleton-bar" style={{ width: `${w}%` }} />
                  <span className="skeleton-bar skeleton-bar-small" />
                </span>
              </div>
            ))}
          </div>
        )}
        {events === null && view.failed && (
          <EmptyState
            title={texts.recents.loadError}
            action={
              <Button variant="secondary" size="sm" onClick={loadNow}>
                {texts.common.retry}
              </Button>
            }
          />
        )}
        {batches.map((batch, i) => (
          <WaitingBatchCard
            key={cardIds[i]}
            headingId={cardIds[i]}
            batch={batch}
            rows={batchRows(batch)}
            showClient
            sending={props.sendingWorkspace === batch.workspaceId}
            onSendNow={(b) => props.onSendNow(b, loadNow)}
            onPause={props.onPause}
            onExclude={props.onExclude}
            onDelete={(p) => onDelete({ paths: [p] }, loadNow)}
            onMessage={onError}
            timeOf={(iso) => formatTimeOfDay(parseInstant(iso))}
          />
        ))}
        {events !== null && rows.length === 0 && batches.length === 0 && (
          <EmptyState
            icon={<ClockIcon size={32} />}
            title={texts.recents.empty}
            description={texts.recents.emptyHint}
          />
        )}
        {groups.map((group, g) => (
          <section key={g} className="day-group" aria-label={group.heading}>
            <h2 className="day-heading">{group.heading}</h2>
            {group.events.map((event) => {
              const info = eventInfo(event, statuses);
              const status = eventStatus(
                event,
                info,
                clientMailEnabled,
                event.action === "added" && marked(event.fileId),
                now,
              );
              const deleted = event.action === "deleted";
              return (
                <FileRow
                  key={event.identifier}
                  id={"row-" + event.identifier}
                  name={event.fileName}
                  secondary={joinPresent([
                    parentFolders(event.filePath).join(" › "),
                    event.actorName || texts.recents.system,
                  ])}
                  status={status}
                  time={formatTimeOfDay(parseInstant(event.createdAt))}
                  selected={event.identifier === selectedId}
                  inert={deleted}
                  gone={deleted}
                  onOpen={() => void run("open_synced_file", event.filePath)}
                  onReveal={() =>
                    void run("reveal_synced_file", event.filePath)
                  }
                  onDelete={
                    deleted
                      ? undefined
                      : () => onDelete({ paths: [event.filePath] }, loadNow)
                  }
                  onNotify={
                    status.canNotify && info?.workspaceId
                      ? () =>
                          onNotify(
                            {
                              workspaceId: info.workspaceId!,
                              fileId: info.fileId,
                              fileName: event.fileName,
                            },
                            loadNow,
                          )
                      : undefined
                  }
                />
              );
            })}
          </section>
        ))}
        {view.hasMore && (
          <div className="load-more">
            <Button
              variant="ghost"
              size="sm"
              onClick={view.loadMore}
            >
              {texts.recents.loadMore}
            </Button>
          </div>
        )}
      </div>
    </div>
  );
}
