import { useCallback, useRef, useState } from "react";
import { sameData } from "./sameData";

// State fed by a poll. An answer that holds the data already shown sets nothing, so nothing is drawn again
// (React may render a component whose state was set to an equal value, and may keep doing so). The setter
// answers whether the answer changed anything.
export function usePolledState<T>(
  initial: T | (() => T),
): [T, (next: T) => boolean] {
  const [value, setValue] = useState(initial);
  const latest = useRef(value);
  const set = useCallback((next: T) => {
    if (sameData(latest.current, next)) return false;
    latest.current = next;
    setValue(next);
    return true;
  }, []);
  return [value, set];
}
