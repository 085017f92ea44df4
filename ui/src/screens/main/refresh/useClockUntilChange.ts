import { useCallback, useLayoutEffect, useState } from "react";
import { usePageShown } from "./usePageShown";
import { useWakeAt } from "./useWakeAt";

// The first whole period of the wall clock at or after `changeAt`, so that clocks tick together and share
// the web view's frame; null when nothing changes by time.
export function wakeAt(changeAt: number, periodMs: number): number | null {
  if (!Number.isFinite(changeAt)) return null;
  return Math.ceil(changeAt / periodMs) * periodMs;
}

// The wall clock of what a screen shows, read again only at the whole period of the wall clock on or after
// the instant `changesAt` tells (the first after the reading at which the screen would draw something
// else), while the page is on screen: a screen whose drawing changes by the hour does not draw every
// second. `changesAt` is asked at each render, so new inputs are followed at once; a change already due
// (inputs that changed since the last reading, a page shown again) reads the clock before the screen is
// drawn.
export function useClockUntilChange(
  changesAt: (now: number) => number,
  periodMs: number,
): number {
  const shown = usePageShown();
  const [now, setNow] = useState(() => Date.now());
  const read = useCallback(() => setNow(Date.now()), []);
  const at = shown ? wakeAt(Math.max(changesAt(now), now + 1), periodMs) : null;
  useLayoutEffect(() => {
    if (at !== null && at <= Date.now()) read();
  }, [at, read]);
  useWakeAt(at, read);
  return now;
}
