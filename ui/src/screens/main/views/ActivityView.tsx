import "./views.css";
import {
  useCallback,
  useEffect,
  useMemo,
  useRef,
  useState,
  type KeyboardEvent,
} from "react";
import { Button } from "../../../components/Button";
import { EmptyState } from "../../../components/EmptyState";
import { FolderIcon } from "../../../components/icons";
import { ViewHeader } from "../../../components/ViewHeader";
import {
  getSyncStatus,
  listFileEvents,
  SessionExpiredError,
} from "../../../service";
import type { FileEvent, PathSyncInfo } from "../../../service/records";
import { invoke } from "../../../shell/bridge";
import { isMarked } from "../../../status/marks";
import { parentFolders } from "../../../status/paths";
import { startOfDay } from "../../../text/days";
import { formatTimeOfDay, parseInstant } from "../../../text/format";
import { texts } from "../../../text/texts";
import { ClockIcon } from "../icons";
import { usePolledState } from "../refresh/usePolledState";
import { useInterval } from "../refresh/useInterval";
import { useSyncChanged } from "../refresh/useSyncChanged";
import type { ActivityViewProps } from "../viewProps";
import {
  addedPaths,
  eventInfo,
  eventStatus,
  groupRows,
  loadPeriod,
  nextRuleChange,
  PAGE_SIZE,
  shownBatches,
} from "./activityModel";
import { batchRows, joinPresent } from "./batchState";
import { FileRow } from "./FileRow";
import { useAlarm, useRuleClock } from "./useRuleClock";
import { WaitingBatchCard } from "./WaitingBatchCard";

const SKELETON = Array.from({ length: 8 }, (_, i) => 40 + ((17 * i) % 35));
const failureText = (failure: unknown) =>
  typeof failure === "string" ? failure : String(failure);

export function ActivityView(props: ActivityViewProps) {
  const {
    visible,
    clientMailEnabled,
    waiting,
    onError,
    onSessionExpired,
    onDelete,
    onNotify,
  } = props;
  const [events, setEvents] = usePolledState<FileEvent[] | null>(null);
  const [pages, setPages] = useState(1);
  const [hasMore, setHasMore] = usePolledState(false);
  const [failed, setFailed] = usePolledState(false);
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [statuses, setStatuses] = usePolledState<Map<string, PathSyncInfo>>(
    () => new Map(),
  );
  // The rules are worked out at the last instant the clock moved or an answer changed what is shown.
  const [clockNow, advanceClock] = useRuleClock();
  const [answeredAt, setAnsweredAt] = useState(0);
  const now = Math.max(clockNow, answeredAt);
  const alive = useRef(true);
  useEffect(() => () => void (alive.current = false), []);

  const load = useCallback(async () => {
    try {
      const answer = await listFileEvents({
        page: 1,
        limit: PAGE_SIZE * pages,
      });
      if (!alive.current) return;
      if (setEvents(answer.items)) setAnsweredAt(Date.now());
      getSyncStatus(addedPaths(answer.items)).then(
        (map) => alive.current && setStatuses(map) && setAnsweredAt(Date.now()),
        () => {},
      );
      setHasMore(answer.pagination?.nextPage != null);
      setFailed(false);
    } catch (failure) {
      if (failure instanceof SessionExpiredError) onSessionExpired();
      else if (alive.current) setFailed(true);
    }
  }, [pages, onSessionExpired, setEvents, setStatuses, setHasMore, setFailed]);
  const loadNow = useCallback(() => void load(), [load]);

  const batches = useMemo(
    () => shownBatches(waiting, clientMailEnabled),
    [waiting, clientMailEnabled],
  );
  // Headings change only with the day, so the rows are grouped again only then.
  const today = startOfDay(now);
  const groups = useMemo(
    () => groupRows(events ?? [], batches, today),
    [events, batches, today],
  );
  const rows = useMemo(() => groups.flatMap((g) => g.events), [groups]);

  const nextChange = useMemo(
    () => nextRuleChange(events ?? [], statuses, now),
    [events, statuses, now],
  );
  useAlarm(nextChange, advanceClock);
  const marked = (fileId: string | null | undefined) => isMarked(fileId, now);
  const period = loadPeriod(events ?? [], statuses, marked, now);
  useInterval(load, period, visible);
  useSyncChanged(load, visible);

  const allIds = waiting
    .map((b) => b.files.map((f) => f.fileId).join(","))
    .join(",");
  const seenIds = useRef(allIds);
  useEffect(() => {
    if (seenIds.current === allIds) return;
    seenIds.current = allIds;
    void load();
  }, [allIds, load]);

  const listRef = useRef<HTMLDivElement>(null);
  const run = (command: string, path: string) =>
    invoke(command, { path }).catch((f) => onError(failureText(f)));
  const selected = rows.find((r) => r.identifier === selectedId) ?? null;

  const onKeyDown = (e: KeyboardEvent) => {
    if (rows.length === 0) return;
    const ctrl = e.ctrlKey || e.metaKey;
    if (e.key === "Escape") setSelectedId(null);
    else if (e.key === "ArrowDown" || e.key === "ArrowUp") {
      e.preventDefault();
      const at = selected ? rows.indexOf(selected) : -1;
      const next =
        at < 0
          ? 0
          : Math.min(
              rows.length - 1,
              Math.max(0, at + (e.key === "ArrowDown" ? 1 : -1)),
            );
      setSelectedId(rows[next].identifier);
      document
        .getElementById("row-" + rows[next].identifier)
        ?.scrollIntoView({ block: "nearest" });
    } else if (selected && selected.action !== "deleted") {
      if (e.key === "Delete" || (ctrl && e.key === "Backspace")) {
        e.preventDefault();
        onDelete({ paths: [selected.filePath] }, loadNow);
      } else if (e.key === "Enter")
        void run("open_synced_file", selected.filePath);
      else if (ctrl && e.key.toLowerCase() === "r") {
        e.preventDefault();
        void run("reveal_synced_file", selected.filePath);
      }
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
                onError(failureText(f)),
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
        {events === null && !failed && (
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
        {events === null && failed && (
          <EmptyState
            title={texts.recents.loadError}
            action={
              <Button variant="secondary" size="sm" onClick={loadNow}>
                {texts.common.retry}
              </Button>
            }
          />
        )}
        {batches.map((batch) => (
          <WaitingBatchCard
            key={batch.workspaceId}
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
        {hasMore && (
          <div className="load-more">
            <Button
              variant="ghost"
              size="sm"
              onClick={() => setPages((p) => p + 1)}
            >
              {texts.recents.loadMore}
            </Button>
          </div>
        )}
      </div>
    </div>
  );
}
