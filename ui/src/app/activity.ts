// Tells the native side that the user is at the window, at most once a minute. Time is taken from the
// monotonic clock, so that a change of the wall clock neither silences nor floods the reports.
export const ACTIVITY_INTERVAL_MS = 60_000;

export function createActivityThrottle(
  report: () => void,
  now: () => number = () => performance.now(),
) {
  let last: number | null = null;
  return () => {
    const at = now();
    if (last !== null && at - last < ACTIVITY_INTERVAL_MS) return;
    last = at;
    report();
  };
}
