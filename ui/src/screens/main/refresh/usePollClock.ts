import { useCallback, useEffect, useReducer, useRef } from "react";

const today = () => new Date().toDateString();

// The moment a view's time-dependent texts and states were last worked out. A poll that brings nothing new
// draws nothing, so time moves on screen only through this tick: `afterPoll` advances it while the view says
// it is time-limited (something shown runs out with time: an arrival, a notice being sent, a grace period)
// and at a new day. Memos that read the clock list the tick among their inputs.
export function usePollClock(): [
  tick: number,
  afterPoll: () => void,
  setTimeLimited: (limited: boolean) => void,
] {
  const [tick, advance] = useReducer((n: number) => n + 1, 0);
  const shown = useRef({ limited: false, day: today() });
  useEffect(() => {
    shown.current.day = today();
  }, [tick]);
  const afterPoll = useCallback(() => {
    if (shown.current.limited || shown.current.day !== today()) advance();
  }, []);
  const setTimeLimited = useCallback((limited: boolean) => {
    shown.current.limited = limited;
  }, []);
  return [tick, afterPoll, setTimeLimited];
}
