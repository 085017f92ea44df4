import { useEffect, useReducer } from "react";

// A rule that reads the clock, worked out at every draw and once more at the instant it says its answer
// changes with time alone: a poll whose answers stay the same draws nothing, so it cannot be what moves it.
export function useTimedRule<T>(
  rule: (now: number) => T,
  changesAt: (now: number) => number | null,
): T {
  const [woken, wake] = useReducer((n: number) => n + 1, 0);
  const now = Date.now();
  const next = changesAt(now);
  useEffect(() => {
    if (next === null) return;
    // A timer that fires early (a clock set back) wakes the rule again, which sets the next timer.
    const timer = setTimeout(wake, Math.max(0, next - Date.now()));
    return () => clearTimeout(timer);
  }, [next, woken]);
  return rule(now);
}
