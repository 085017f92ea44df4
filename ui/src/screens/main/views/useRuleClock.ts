import { useCallback, useEffect, useState } from "react";
import { subscribeMarks } from "../../../status/marks";
import { delayUntil } from "../refresh/useTimedRule";

// The instant at which a view's time-dependent rules were last worked out. It moves on when `advance` is
// called (the view sets an alarm for the first instant at which a rule may give another answer) and
// whenever files are marked or unmarked, so that a rule that runs out with time is seen to run out even
// while every poll brings the same answers.
export function useRuleClock(): [now: number, advance: () => void] {
  const [now, setNow] = useState(() => Date.now());
  const advance = useCallback(() => setNow(Date.now()), []);
  useEffect(() => subscribeMarks(advance), [advance]);
  return [now, advance];
}

// Calls `ring` once the instant `at` has come (at once when it has passed); a new instant replaces the old.
export function useAlarm(at: number, ring: () => void): void {
  useEffect(() => {
    // A timer may fire early (a little, or by weeks when `at` lies beyond what it can hold): it rings only
    // once the instant has come.
    const due = () => {
      if (at > Date.now()) timer = setTimeout(due, delayUntil(at));
      else ring();
    };
    let timer = setTimeout(due, delayUntil(at));
    return () => clearTimeout(timer);
  }, [at, ring]);
}
