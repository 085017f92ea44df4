import { useSyncExternalStore } from "react";

// Whether the page is on screen: false while its window is hidden (closed to the tray) or minimised.
function subscribe(onChange: () => void): () => void {
  document.addEventListener("visibilitychange", onChange);
  return () => document.removeEventListener("visibilitychange", onChange);
}

const shownNow = () => document.visibilityState !== "hidden";

export function usePageShown(): boolean {
  return useSyncExternalStore(subscribe, shownNow);
}
