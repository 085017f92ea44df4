import { useEffect } from "react";
import { subscribe } from "./subscribe";

// The sync engine reports changes in bursts: the callback runs 800 ms and 4 s after the last event of one.
const RUNS_AFTER_MS = [800, 4_000];

export function useSyncChanged(callback: () => unknown, enabled = true): void {
  useEffect(() => {
    if (!enabled) return;
    let pending: ReturnType<typeof setTimeout>[] = [];
    const cancel = () => {
      pending.forEach(clearTimeout);
      pending = [];
    };
    const stop = subscribe("sync:changed", () => {
      cancel();
      pending = RUNS_AFTER_MS.map((ms) =>
        setTimeout(() => void callback(), ms),
      );
    });
    return () => {
      cancel();
      stop();
    };
  }, [callback, enabled]);
}
