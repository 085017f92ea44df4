import { useSyncExternalStore } from "react";
import { invoke } from "../../../shell/bridge";
import type { SyncOverview } from "../../../sync/overview";
import { subscribe } from "./subscribe";

// The page's copy of the native overview, one for all its readers: the command's answer first, then every
// event. An overview that changed nothing but its check time still arrives once that time has aged half a
// minute, so readers take only the part they show and redraw only when that part changes.

let current: SyncOverview | null = null;
const readers = new Set<() => void>();
let stopListening: (() => void) | null = null;

function take(next: SyncOverview) {
  current = next;
  for (const reader of [...readers]) reader();
}

function startListening() {
  let live = true;
  let eventSeen = false;
  invoke<SyncOverview>("sync_overview").then(
    (answer) => {
      if (live && !eventSeen) take(answer);
    },
    () => {},
  );
  const stop = subscribe<SyncOverview>("sync:overview", (payload) => {
    eventSeen = true;
    take(payload);
  });
  stopListening = () => {
    live = false;
    stop();
  };
}

// The native side is listened to while anyone reads; the next first reader starts afresh.
function addReader(reader: () => void) {
  readers.add(reader);
  if (stopListening === null) startListening();
  return () => {
    readers.delete(reader);
    if (readers.size > 0 || stopListening === null) return;
    stopListening();
    stopListening = null;
    current = null;
  };
}

const whole = () => current;

export function useSyncOverview(): SyncOverview | null {
  return useSyncExternalStore(addReader, whole);
}

// One value worked out from the overview; the reader redraws only when it changes (compared with Object.is,
// so `pick` should answer a plain value).
export function useSyncOverviewPart<T>(
  pick: (overview: SyncOverview | null) => T,
): T {
  return useSyncExternalStore(addReader, () => pick(current));
}
