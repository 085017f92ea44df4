import { useCallback, useMemo, useState } from "react";
import {
  getSyncStatus,
  listFileEvents,
  SessionExpiredError,
} from "../../../service";
import type { FileEvent, PathSyncInfo } from "../../../service/records";
import { isMarked } from "../../../status/marks";
import { startOfDay } from "../../../text/days";
import { useInterval } from "../refresh/useInterval";
import { useNewest } from "../refresh/useNewest";
import { usePolledState } from "../refresh/usePolledState";
import { useSyncChanged } from "../refresh/useSyncChanged";
import { useWakeAt } from "../refresh/useWakeAt";
import type { ActivityViewProps } from "../viewProps";
import {
  addedPaths,
  groupRows,
  loadPeriod,
  nextRuleChange,
  PAGE_SIZE,
  shownBatches,
  waitingIds,
} from "./activityModel";
import { useReloadOnChange } from "./useReloadOnChange";
import { useRuleClock } from "./useRuleClock";

type Inputs = Pick<
  ActivityViewProps,
  "visible" | "clientMailEnabled" | "waiting" | "onSessionExpired"
>;

// What the activity view shows, kept up to date: the office's file events loaded on their period, page by
// page, with the service's records of the added files; the batches' cards; the rows in day groups, all
// worked out again when an answer changes or time alone changes a rule's answer.
export function useActivityView({
  visible,
  clientMailEnabled,
  waiting,
  onSessionExpired,
}: Inputs) {
  const [events, setEvents] = usePolledState<FileEvent[] | null>(null);
  const [pages, setPages] = useState(1);
  const [hasMore, setHasMore] = usePolledState(false);
  const [failed, setFailed] = usePolledState(false);
  const [statuses, setStatuses] = usePolledState<Map<string, PathSyncInfo>>(
    () => new Map(),
  );
  // The rules are worked out at the last instant the clock moved or an answer changed what is shown.
  const [clockNow, advanceClock] = useRuleClock();
  const [answeredAt, setAnsweredAt] = useState(0);
  const now = Math.max(clockNow, answeredAt);
  // A poll, an event's reload and "load more" overlap: the list and the statuses each take only their newest.
  const newestList = useNewest();
  const newestStatuses = useNewest();

  const load = useCallback(async () => {
    const ticket = newestList.ask();
    try {
      const answer = await listFileEvents({
        page: 1,
        limit: PAGE_SIZE * pages,
      });
      if (!newestList.take(ticket)) return;
      if (setEvents(answer.items)) setAnsweredAt(Date.now());
      const statusTicket = newestStatuses.ask();
      getSyncStatus(addedPaths(answer.items)).then(
        (map) =>
          newestStatuses.take(statusTicket) &&
          setStatuses(map) &&
          setAnsweredAt(Date.now()),
        () => {},
      );
      setHasMore(answer.pagination?.nextPage != null);
      setFailed(false);
    } catch (failure) {
      // An expired session reaches the owner even after the view was left.
      if (failure instanceof SessionExpiredError) onSessionExpired();
      else if (newestList.take(ticket)) setFailed(true);
    }
  }, [
    pages,
    newestList,
    newestStatuses,
    onSessionExpired,
    setEvents,
    setStatuses,
    setHasMore,
    setFailed,
  ]);
  const reload = useCallback(() => void load(), [load]);
  const loadMore = useCallback(() => setPages((p) => p + 1), []);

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
  useWakeAt(nextChange, advanceClock);
  const marked = useCallback(
    (fileId: string | null | undefined) => isMarked(fileId, now),
    [now],
  );
  const period = loadPeriod(events ?? [], statuses, marked, now);
  useInterval(load, period, visible);
  useSyncChanged(load, visible);
  useReloadOnChange(waitingIds(waiting), load);

  return {
    events,
    hasMore,
    failed,
    statuses,
    batches,
    groups,
    rows,
    marked,
    now,
    reload,
    loadMore,
  };
}
