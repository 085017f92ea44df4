// Shows or hides the page as the web view does when its window is shown, closed to the tray or minimised.
import { act } from "react";

export function setPageShown(shown: boolean) {
  act(() => {
    Object.defineProperty(document, "visibilityState", {
      value: shown ? "visible" : "hidden",
      configurable: true,
    });
    document.dispatchEvent(new Event("visibilitychange"));
  });
}
