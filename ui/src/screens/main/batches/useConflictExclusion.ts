// Takes the engine's conflict copies out of their batches at the office as the page sees them, in the
// background: never in the way of the screen, each copy asked once while its request runs, a failure
// logged and asked again later.
import { useCallback, useEffect, useRef } from "react";
import { excludePending } from "../../../service";
import type { WaitingBatch } from "../../../service/records";
import { failureText } from "../../../shell/failureText";
import { uiLog } from "../../../shell/native";
import {
  exclusionEnded,
  exclusionsDue,
  type ExclusionBook,
} from "./conflictCopies";

// Answers the function to call with every list of batches taken; `excluded` runs after a copy left.
export function useConflictExclusion(
  excluded: () => void,
): (batches: readonly WaitingBatch[]) => void {
  const book = useRef<ExclusionBook>(new Map());
  const live = useRef(true);
  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);
  const after = useRef(excluded);
  after.current = excluded;

  return useCallback((batches: readonly WaitingBatch[]) => {
    const { book: next, due } = exclusionsDue(
      book.current,
      batches,
      Date.now(),
    );
    book.current = next;
    for (const copy of due) {
      void excludePending(copy.workspaceId, [copy.fileId]).then(
        () => {
          book.current = exclusionEnded(book.current, copy, Date.now());
          uiLog(
            "info",
            `conflict copy ${copy.fileId} taken out of the batch of ${copy.workspaceId}`,
          );
          if (live.current) after.current();
        },
        (failure: unknown) => {
          book.current = exclusionEnded(book.current, copy, Date.now());
          uiLog(
            "warn",
            `conflict copy ${copy.fileId} still in the batch of ${copy.workspaceId}: ${failureText(failure)}`,
          );
        },
      );
    }
  }, []);
}
