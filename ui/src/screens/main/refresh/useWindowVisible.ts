import { useEffect, useState } from "react";
import { invoke } from "../../../shell/bridge";
import { subscribe } from "./subscribe";

// Whether the main window is shown. True until told otherwise, so that every loader runs once at once.
export function useWindowVisible(): boolean {
  const [visible, setVisible] = useState(true);
  useEffect(() => {
    let live = true;
    // An event is newer than any answer still on its way.
    let eventSeen = false;
    invoke<boolean>("window_visible").then(
      (shown) => {
        if (live && !eventSeen && typeof shown === "boolean") setVisible(shown);
      },
      () => {},
    );
    const stop = subscribe<boolean>("window:visibility", (shown) => {
      eventSeen = true;
      if (typeof shown === "boolean") setVisible(shown);
    });
    return () => {
      live = false;
      stop();
    };
  }, []);
  return visible;
}
