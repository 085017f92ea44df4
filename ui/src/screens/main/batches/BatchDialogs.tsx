// The batches' dialogs: the client notice of one file and the send-now confirmation.
import { ConfirmDialog } from "../../../components/ConfirmDialog";
import type { WaitingBatch } from "../../../service/records";
import { plural } from "../../../text/format";
import { texts } from "../../../text/texts";
import { documentCount } from "./conflictCopies";
import { NotifyClientDialog, type NotifyTarget } from "./NotifyClientDialog";

export interface BatchDialogsProps {
  // What the open dialog is about; null while it is closed.
  notifying: NotifyTarget | null;
  sending: WaitingBatch | null;
  busy: boolean;
  onClose: () => void;
  onNotified: (text: string) => void;
  onSend: () => void;
  onSessionExpired: () => void;
}

export function BatchDialogs({
  notifying,
  sending,
  busy,
  onClose,
  onNotified,
  onSend,
  onSessionExpired,
}: BatchDialogsProps) {
  // What the client will be mailed: the card's documents, never the engine's conflict copies.
  const count = sending ? documentCount(sending) : 0;
  return (
    <>
      <NotifyClientDialog
        target={notifying}
        onClose={onClose}
        onDone={onNotified}
        onSessionExpired={onSessionExpired}
      />
      <ConfirmDialog
        open={sending !== null}
        onClose={onClose}
        onConfirm={onSend}
        title={texts.notify.sendNowTitle}
        description={plural(
          count,
          texts.notify.sendNowBodyOne,
          texts.notify.sendNowBodyMany,
        )}
        confirmLabel={texts.file.sendNow}
        cancelLabel={texts.common.cancel}
        variant="primary"
        loading={sending !== null && busy}
      />
    </>
  );
}
