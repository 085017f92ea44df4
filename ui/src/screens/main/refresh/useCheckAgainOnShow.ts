import { useEffect, useRef } from "react";
import { invoke } from "../../../shell/bridge";
import { failureText } from "../../../shell/failureText";
import { uiLog } from "../../../shell/native";

// Asks the engine to look at the stopped folder again now: it would wait for its hourly scan before it sees
// a marker, an ignore file or a disk mended by hand. The new state arrives with the overview event; a
// failure goes to the page's log only.
export function checkFolderAgain(): Promise<void> {
  return invoke("sync_check_again").then(
    () => {},
    (failure: unknown) => uiLog("warn", `check again: ${failureText(failure)}`),
  );
}

// Whether showing the window asks for that check: the user may have mended the folder while it was hidden.
export function checksAgainOnShow(
  wasVisible: boolean,
  visible: boolean,
  stopped: boolean,
): boolean {
  return !wasVisible && visible && stopped;
}

export function useCheckAgainOnShow(visible: boolean, stopped: boolean) {
  const wasVisible = useRef(visible);
  useEffect(() => {
    const ask = checksAgainOnShow(wasVisible.current, visible, stopped);
    wasVisible.current = visible;
    if (ask) void checkFolderAgain();
  }, [visible, stopped]);
}
