import { useEffect, useRef, useState } from "react";
import { usePageShown } from "./usePageShown";

// The wall clock of what a screen shows, read again every period while the page is on screen. A hidden
// page keeps no timer for it: shown again, it reads the clock at once and starts a new period.
export function useClock(periodMs: number): number {
  const shown = usePageShown();
  const [now, setNow] = useState(() => Date.now());
  const missed = useRef(false);
  useEffect(() => {
    if (!shown) {
      missed.current = true;
      return;
    }
    if (missed.current) {
      missed.current = false;
      setNow(Date.now());
    }
    const timer = setInterval(() => setNow(Date.now()), periodMs);
    return () => clearInterval(timer);
  }, [periodMs, shown]);
  return now;
}
