import { useReducer } from "react";
import { useWakeAt } from "./useWakeAt";

// A rule that reads the clock, worked out at every draw and once more at the instant it says its answer
// changes with time alone: a poll whose answers stay the same draws nothing, so it cannot be what moves it.
export function useTimedRule<T>(
  rule: (now: number) => T,
  changesAt: (now: number) => number | null,
): T {
  const [, wake] = useReducer((n: number) => n + 1, 0);
  const now = Date.now();
  useWakeAt(changesAt(now), wake);
  return rule(now);
}
