import { useCallback, useEffect, useState } from "react";
import { noticeAfter, type LocationOutcome } from "./moveNotice";

// The notice's text and what changes it. A move the start ended (`ended`) is told once, as a stopped move's
// account, and `onEndedSeen` hears that it was taken.
export function useMoveNotice(ended: string, onEndedSeen: () => void) {
  const [text, setText] = useState<string | null>(null);
  const tell = useCallback(
    (outcome: LocationOutcome) => setText(noticeAfter(outcome)),
    [],
  );
  useEffect(() => {
    if (!ended) return;
    tell({ kind: "stopped", text: ended });
    onEndedSeen();
  }, [ended]); // eslint-disable-line react-hooks/exhaustive-deps -- told once per text
  return { text, tell };
}
