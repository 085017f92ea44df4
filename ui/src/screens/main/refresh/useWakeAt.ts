import { useEffect } from "react";

// A longer delay overflows the timer, which then fires at once.
const LONGEST_TIMER_MS = 2 ** 31 - 1;

// How long a timer set now waits for `at`: never negative, never more than a timer can hold (a timer that
// wakes before `at` has to be set again).
export function delayUntil(at: number): number {
  return Math.min(Math.max(0, at - Date.now()), LONGEST_TIMER_MS);
}

// Calls `wake` once the instant `at` has come (at once when it has passed); a new instant replaces the old,
// and none (null) sets no timer.
export function useWakeAt(at: number | null, wake: () => void): void {
  useEffect(() => {
    if (at === null) return;
    // A timer may fire early (a little, a clock set back, or by weeks when `at` lies beyond what it can
    // hold): it wakes only once the instant has come.
    const due = () => {
      if (at > Date.now()) timer = setTimeout(due, delayUntil(at));
      else wake();
    };
    let timer = setTimeout(due, delayUntil(at));
    return () => clearTimeout(timer);
  }, [at, wake]);
}
