import { useEffect, useReducer } from "react";

// A longer delay overflows the timer, which then fires at once.
const LONGEST_TIMER_MS = 2 ** 31 - 1;

// How long a timer set now waits for `at`: never negative, never more than a timer can hold (a timer that
// wakes before `at` has to be set again).
export function delayUntil(at: number): number {
  return Math.min(Math.max(0, at - Date.now()), LONGEST_TIMER_MS);
}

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
    // A timer that fires early (the longest a timer waits is under 25 days; a clock set back) wakes the
    // rule again, which sets the next timer.
    const timer = setTimeout(wake, delayUntil(next));
    return () => clearTimeout(timer);
  }, [next, woken]);
  return rule(now);
}
