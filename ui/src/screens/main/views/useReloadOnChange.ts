import { useEffect, useRef } from "react";

// Reloads at once whenever `key` differs from the last one seen, also while the window is hidden: the views
// pass the file ids of the waiting batches they show, so a file that joined, was excluded or was sent shows
// in its new place without waiting for the next poll. The first key seen loads nothing.
export function useReloadOnChange(key: string, reload: () => unknown): void {
  const seen = useRef(key);
  useEffect(() => {
    if (seen.current === key) return;
    seen.current = key;
    void reload();
  }, [key, reload]);
}
