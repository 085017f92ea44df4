import { useEffect } from "react";

// Runs the loader at once and then every period, while enabled. Any change of loader, period or enabled
// restarts the schedule with an immediate run; runs are not serialised.
export function useInterval(
  loader: () => unknown,
  periodMs: number,
  enabled: boolean,
): void {
  useEffect(() => {
    if (!enabled) return;
    void loader();
    const timer = setInterval(() => void loader(), periodMs);
    return () => clearInterval(timer);
  }, [loader, periodMs, enabled]);
}
