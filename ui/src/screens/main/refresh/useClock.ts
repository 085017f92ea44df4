import { useEffect, useRef, useState } from "react";
import { usePageShown } from "./usePageShown";

// The wall clock of what a screen shows, read again at each whole period of the wall clock while the page
// is on screen, so that clocks of one period tick together and share the web view's frame (a second's tick
// falls on a step of the pulse). A hidden page keeps no timer for it: shown again, it reads the clock at
// once.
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
    let timer: ReturnType<typeof setTimeout>;
    const tick = () => {
      timer = setTimeout(
        () => {
          setNow(Date.now());
          tick();
        },
        periodMs - (Date.now() % periodMs),
      );
    };
    tick();
    return () => clearTimeout(timer);
  }, [periodMs, shown]);
  return now;
}
