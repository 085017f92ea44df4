// The waiting batches' actions on the main screen: send now through its confirmation (the engine's conflict
// copies taken out of the batch first), pause, exclude, and the client notice of one file; each outcome or
// failure said on the message line.
import { useCallback } from "react";
import {
  excludePending,
  pausePending,
  SessionExpiredError,
} from "../../../service";
import type { WaitingBatch } from "../../../service/records";
import { failureText } from "../../../shell/failureText";
import { uiLog } from "../../../shell/native";
import { holdMarks } from "../../../status/marks";
import { texts } from "../../../text/texts";
import { sendingWorkspace, type DialogHost } from "../mainDialog";
import type { Reload } from "../viewProps";
import type { BatchDialogsProps } from "./BatchDialogs";
import type { NotifyTarget } from "./NotifyClientDialog";
import { sendNowText } from "./sendNowText";
import { sendWithoutCopies } from "./sendWithoutCopies";
import { batchLeft } from "./sentBatches";

export function useBatchActions({
  dialog,
  dispatch,
  reloadWaiting,
  batchSent,
  show,
  endSession,
}: DialogHost & {
  reloadWaiting: () => Promise<void>;
  batchSent: (batch: WaitingBatch) => void;
  show: (text: string | null) => void;
  endSession: () => void;
}) {
  const openNotify = useCallback(
    (target: NotifyTarget, reload: Reload) =>
      dispatch({ type: "open", dialog: { kind: "notify", target }, reload }),
    [dispatch],
  );

  const openSendNow = useCallback(
    (batch: WaitingBatch, reload: Reload) =>
      dispatch({ type: "open", dialog: { kind: "sendNow", batch }, reload }),
    [dispatch],
  );

  const confirmSendNow = async () => {
    if (dialog.kind !== "sendNow" || dialog.busy) return;
    const { batch, reload } = dialog;
    dispatch({ type: "start", kind: "sendNow" });
    const release = holdMarks(batch.files.map((f) => f.fileId));
    let expired = false;
    try {
      const answer = await sendWithoutCopies(batch.workspaceId);
      // Once the service has sent the batch, or dropped it, no card offers to send it again.
      if (batchLeft(answer)) batchSent(batch);
      show(sendNowText(answer));
    } catch (failure) {
      if (failure instanceof SessionExpiredError) expired = true;
      else {
        uiLog("warn", `send now: ${failureText(failure)}`);
        show(texts.notify.sendNowFailed);
      }
    }
    // The marks are released first, also when the session has gone.
    release();
    if (expired) return endSession();
    dispatch({ type: "finish", kind: "sendNow" });
    reload();
    void reloadWaiting();
  };

  const exclude = useCallback(
    async (batch: WaitingBatch, fileId: string) => {
      try {
        await excludePending(batch.workspaceId, [fileId]);
        show(texts.waiting.excluded);
      } catch (failure) {
        if (failure instanceof SessionExpiredError) return endSession();
        show(texts.waiting.excludeFailed);
      }
      void reloadWaiting();
    },
    [endSession, reloadWaiting, show],
  );

  const pause = useCallback(
    async (batch: WaitingBatch) => {
      try {
        await pausePending(batch.workspaceId);
      } catch (failure) {
        if (failure instanceof SessionExpiredError) return endSession();
        show(texts.waiting.pauseFailed);
      }
      void reloadWaiting();
    },
    [endSession, reloadWaiting, show],
  );

  const busy = dialog.kind !== "none" && dialog.busy;
  const dialogs: BatchDialogsProps = {
    notifying: dialog.kind === "notify" ? dialog.target : null,
    sending: dialog.kind === "sendNow" ? dialog.batch : null,
    busy,
    onClose: () => dispatch({ type: "dismiss" }),
    onNotified: (text) => {
      if (dialog.kind !== "notify") return;
      dispatch({ type: "finish", kind: "notify" });
      show(text);
      dialog.reload();
    },
    onSend: () => void confirmSendNow(),
    onSessionExpired: endSession,
  };
  return {
    onNotify: openNotify,
    onSendNow: openSendNow,
    onPause: pause,
    onExclude: exclude,
    sendingWorkspace: sendingWorkspace(dialog),
    dialogs,
  };
}
