// The data the main screen shares between its views: the client folders and the client-mail flag, each
// with its own period and triggers (the waiting batches have a hook of their own).
import { useCallback, useEffect, useRef } from "react";
import { getClientMail, SessionExpiredError } from "../../service";
import { invoke } from "../../shell/bridge";
import type { FolderEntry } from "../../status/folderEntry";
import { useInterval } from "./refresh/useInterval";
import { useNewest } from "./refresh/useNewest";
import { usePolledState } from "./refresh/usePolledState";
import { useSyncChanged } from "./refresh/useSyncChanged";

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
