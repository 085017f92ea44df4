import { useEffect, useState } from "react";
import { invoke } from "../../../shell/bridge";
import { subscribe } from "./subscribe";

// Whether the main window is shown. Hidden until the native side answers: a main screen mounted anew while the
// window is hidden (a reload of the web process, a return from the sign-in screen) must not send a single
// request. Once the answer says shown, every gated loader runs at once.
export function useWindowVisible(): boolean {
  const [visible, setVisible] = useState(false);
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
