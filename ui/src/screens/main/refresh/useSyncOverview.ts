import { useEffect, useState } from "react";
import { invoke } from "../../../shell/bridge";
import type { SyncOverview } from "../../../sync/overview";
import { subscribe } from "./subscribe";

// The page's copy of the native overview: the command's answer first, then every event.
export function useSyncOverview(): SyncOverview | null {
  const [overview, setOverview] = useState<SyncOverview | null>(null);
  useEffect(() => {
    let live = true;
    let eventSeen = false;
    invoke<SyncOverview>("sync_overview").then(
      (answer) => {
        if (live && !eventSeen) setOverview(answer);
      },
      () => {},
    );
    const stop = subscribe<SyncOverview>("sync:overview", (payload) => {
      eventSeen = true;
      setOverview(payload);
    });
    return () => {
      live = false;
      stop();
    };
  }, []);
  return overview;
}
