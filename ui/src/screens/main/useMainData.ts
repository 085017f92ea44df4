// The data the main screen shares between its views: the client folders, the client-mail flag and the
// waiting batches, each with its own period and triggers.
import { useCallback, useEffect, useRef } from "react";
import { getClientMail, getWaiting, SessionExpiredError } from "../../service";
import type { WaitingBatch } from "../../service/records";
import { invoke } from "../../shell/bridge";
import type { FolderEntry } from "../../status/folderEntry";
import { markRecent } from "../../status/marks";
import { useInterval } from "./refresh/useInterval";
import { useNewest } from "./refresh/useNewest";
import { usePolledState } from "./refresh/usePolledState";
import { useSyncChanged } from "./refresh/useSyncChanged";
import { useTimedRule } from "./refresh/useTimedRule";
import { periodChangesAt, waitingPeriod } from "./waitingPeriod";
import {
  afterSend,
  stillSent,
  withoutSent,
  type SentFiles,
} from "./sentBatches";

const CLIENTS_MS = 30_000;
const CLIENTS_RETRY_MS = 2_000;
const CLIENT_MAIL_MS = 60_000;

// The companies folder's root. A failed listing is retried every 2 s, also while the window is hidden.
export function useClientFolders(visible: boolean): FolderEntry[] | null {
  const [clients, setClients] = usePolledState<FolderEntry[] | null>(null);
  const retry = useRef<ReturnType<typeof setTimeout> | null>(null);
  const newest = useNewest();

  const load = useCallback(async () => {
    if (retry.current !== null) clearTimeout(retry.current);
    retry.current = null;
    const ticket = newest.ask();
    try {
      const listing = await invoke<FolderEntry[]>("list_folder", { path: "" });
      if (newest.take(ticket)) setClients(listing);
    } catch {
      // A failure older than a listing already shown asks for no retry.
      if (!newest.take(ticket)) return;
      if (retry.current !== null) clearTimeout(retry.current);
      retry.current = setTimeout(() => void load(), CLIENTS_RETRY_MS);
    }
  }, [newest, setClients]);

  useEffect(
    () => () => {
      if (retry.current !== null) clearTimeout(retry.current);
    },
    [],
  );
  // The listing is local, so the sidebar is filled once even when the screen is mounted hidden.
  useEffect(() => void load(), [load]);
  useInterval(load, CLIENTS_MS, visible);
  useSyncChanged(load, visible);
  return clients;
}

export function useClientMail(
  visible: boolean,
  endSession: () => void,
): boolean | null {
  const [enabled, setEnabled] = usePolledState<boolean | null>(null);
  const newest = useNewest();
  const load = useCallback(async () => {
    const ticket = newest.ask();
    try {
      const answer = await getClientMail();
      if (newest.take(ticket)) setEnabled(answer.enabled);
    } catch (failure) {
      if (newest.lives() && failure instanceof SessionExpiredError)
        endSession();
    }
  }, [newest, setEnabled, endSession]);
  useInterval(load, CLIENT_MAIL_MS, visible);
  return enabled;
}

// The waiting batches. Files that left the batches since the last answer show as being sent for a moment.
// `sent` (batch) takes a batch the service has just sent (or dropped) out of the views at once.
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
    } catch (failure) {
      if (newest.lives() && failure instanceof SessionExpiredError)
        endSession();
    }
  }, [newest, show, endSession]);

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
