import { useCallback, useEffect, useState } from "react";
import { subscribeMarks } from "../../../status/marks";

// The instant at which a view's time-dependent rules were last worked out. It moves on when `advance` is
// called (the view wakes it at the first instant at which a rule may give another answer) and whenever
// files are marked or unmarked, so that a rule that runs out with time is seen to run out even while every
// poll brings the same answers.
export function useRuleClock(): [now: number, advance: () => void] {
  const [now, setNow] = useState(() => Date.now());
  const advance = useCallback(() => setNow(Date.now()), []);
  useEffect(() => subscribeMarks(advance), [advance]);
  return [now, advance];
}
