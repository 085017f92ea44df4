import { useCallback, useEffect, useMemo } from "react";
import { isMarked } from "../../../status/marks";
import { useInterval } from "../refresh/useInterval";
import { useSyncChanged } from "../refresh/useSyncChanged";
import { useWakeAt } from "../refresh/useWakeAt";
import type { FolderViewProps } from "../viewProps";
import {
  batchFilesOf,
  batchIdsOf,
  clientBatches,
  findArrivals,
  folderCards,
  nextRuleChange,
  pollPeriod,
  rowStatuses,
  shownRows,
} from "./folderModel";
import { uniqueIds } from "../batches/batchState";
import { useFolderListing } from "./useFolderListing";
import { useReloadOnChange } from "./useReloadOnChange";
import { useRuleClock } from "./useRuleClock";

type Inputs = Pick<
  FolderViewProps,
  | "path"
  | "visible"
  | "syncPaused"
  | "clientMailEnabled"
  | "waiting"
  | "sendingWorkspace"
  | "onArrivals"
  | "onSessionExpired"
>;

// What the folder view shows, kept up to date: the listing polled on its period, the client's batch, the
// arrivals, the rows with their statuses, all worked out again when their inputs change or time alone
// changes a rule's answer.
export function useFolderView({
  path,
  visible,
  syncPaused,
  clientMailEnabled,
  waiting,
  sendingWorkspace,
  onArrivals,
  onSessionExpired,
}: Inputs) {
  const segments = useMemo(
    () => path.split("/").filter((s) => s !== ""),
    [path],
  );
  const atRoot = segments.length === 0;
  const { listing, reload } = useFolderListing(path, onSessionExpired);
  const { entries, statuses } = listing;
  const [clockNow, advanceClock] = useRuleClock();
  // A new answer is worked out at the time it came.
  const now = Math.max(clockNow, listing.changedAt);

  const batches = useMemo(
    () => clientBatches(waiting, segments[0] ?? null, clientMailEnabled),
    [waiting, segments, clientMailEnabled],
  );
  const batchPaths = useMemo(
    () => new Set(batches.flatMap((b) => b.files.map((f) => f.path))),
    [batches],
  );

  useReloadOnChange(batchIdsOf(batches), reload);

  const ruleInputs = useMemo(
    () => ({
      atRoot,
      syncPaused,
      clientMailEnabled,
      ...listing,
      batchPaths,
      marked: (fileId: string | undefined) => isMarked(fileId, now),
      now,
      batches,
    }),
    [atRoot, syncPaused, clientMailEnabled, listing, batchPaths, now, batches],
  );
  const arrivals = useMemo(() => findArrivals(ruleInputs), [ruleInputs]);
  const nextChange = useMemo(() => nextRuleChange(ruleInputs), [ruleInputs]);
  useWakeAt(nextChange, advanceClock);

  const headingIds = useMemo(
    () => uniqueIds(batches.map((b) => "waiting-" + b.workspaceId)),
    [batches],
  );
  const cards = useMemo(
    () =>
      folderCards(entries, batches, arrivals).map((card, i) => ({
        ...card,
        sending:
          card.batch !== null && sendingWorkspace === card.batch.workspaceId,
        headingId: headingIds[i] as string | undefined,
      })),
    [entries, batches, arrivals, sendingWorkspace, headingIds],
  );
  const rows = useMemo(
    () =>
      shownRows(
        entries,
        cards.map((c) => c.rows),
      ),
    [entries, cards],
  );
  // Each batch's state at this instant: its files among the rows wear its card's badge and actions.
  const batchFiles = useMemo(() => batchFilesOf(cards, now), [cards, now]);
  const statusOf = useMemo(() => {
    const arriving = new Map(arrivals.map((a) => [a.path, a.status]));
    return rowStatuses({
      cardStatus: (p) => batchFiles.get(p)?.state.rowStatus ?? arriving.get(p),
      statuses,
      syncPaused,
      clientMailEnabled,
      marked: (fileId) => isMarked(fileId, now),
      now,
    });
  }, [statuses, syncPaused, clientMailEnabled, now, arrivals, batchFiles]);

  const arrivalCount = arrivals.length;
  useEffect(() => onArrivals(arrivalCount), [onArrivals, arrivalCount]);
  useEffect(() => () => onArrivals(0), [onArrivals]);

  const period = useMemo(
    () => pollPeriod(arrivalCount, rows, statuses, statusOf, now),
    [arrivalCount, rows, statuses, statusOf, now],
  );
  useInterval(reload, period, visible);
  useSyncChanged(reload, visible);
  const reloadNow = useCallback(() => void reload(), [reload]);

  return {
    segments,
    atRoot,
    entries,
    whole: listing.whole,
    failed: listing.failed,
    statuses,
    batches,
    batchFiles,
    cards,
    rows,
    statusOf,
    now,
    reload: reloadNow,
  };
}
