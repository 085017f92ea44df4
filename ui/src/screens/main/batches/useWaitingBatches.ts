// The waiting batches the main screen shares between its views, with their own period and triggers.
import { useCallback, useRef } from "react";
import { getWaiting, SessionExpiredError } from "../../../service";
import type { WaitingBatch } from "../../../service/records";
import { markRecent } from "../../../status/marks";
import { useInterval } from "../refresh/useInterval";
import { useNewest } from "../refresh/useNewest";
import { usePolledState } from "../refresh/usePolledState";
import { useSyncChanged } from "../refresh/useSyncChanged";
import { useTimedRule } from "../refresh/useTimedRule";
import { periodChangesAt, waitingPeriod } from "./waitingPeriod";
import {
  afterSend,
  stillSent,
  withoutSent,
  type SentFiles,
} from "./sentBatches";
import { useConflictExclusion } from "./useConflictExclusion";

// The waiting batches. Files that left the batches since the last answer show as being sent for a moment.
// `sent` (batch) takes a batch the service has just sent (or dropped) out of the views at once. The engine's
// conflict copies seen in a batch are taken out of it at the office.
export function useWaitingBatches(
  visible: boolean,
  arrivals: number,
  endSession: () => void,
): [WaitingBatch[], () => Promise<void>, (batch: WaitingBatch) => void] {
  const [batches, setBatches] = usePolledState<WaitingBatch[]>([]);
  const previousIds = useRef<Set<string>>(new Set());
  const newest = useNewest();
  const sentFiles = useRef<SentFiles | null>(null);
  const shown = useRef(batches);
  const reload = useRef<() => Promise<void>>(async () => {});
  const leaveOutCopies = useConflictExclusion(() => void reload.current());

  const show = useCallback(
    (next: WaitingBatch[]) => {
      shown.current = next;
      setBatches(next);
    },
    [setBatches],
  );

  const load = useCallback(async () => {
    const ticket = newest.ask();
    try {
      const answer = await getWaiting();
      if (!newest.take(ticket)) return;
      sentFiles.current = stillSent(sentFiles.current, ticket);
      const current = withoutSent(answer, sentFiles.current);
      const ids = new Set(
        current.flatMap((b) => (b.files ?? []).map((f) => f.fileId)),
      );
      markRecent([...previousIds.current].filter((id) => !ids.has(id)));
      previousIds.current = ids;
      show(current);
      leaveOutCopies(answer);
    } catch (failure) {
      if (newest.lives() && failure instanceof SessionExpiredError)
        endSession();
    }
  }, [newest, show, endSession, leaveOutCopies]);
  reload.current = load;

  const sent = useCallback(
    (batch: WaitingBatch) => {
      sentFiles.current = afterSend(sentFiles.current, batch, newest.latest());
      show(withoutSent(shown.current, sentFiles.current));
    },
    [newest, show],
  );

  const period = useTimedRule(
    (now) => waitingPeriod(batches, arrivals, now),
    (now) => periodChangesAt(batches, arrivals, now),
  );
  useInterval(load, period, visible);
  useSyncChanged(load, visible);
  return [batches, load, sent];
}
