import { useEffect, useRef, useState } from "react";
import { Button } from "../../../components/Button";
import { Modal } from "../../../components/Modal";
import { Spinner } from "../../../components/Spinner";
import { setUiBusy } from "../../../shell/native";
import {
  notifyClient,
  previewNotify,
  SessionExpiredError,
} from "../../../service";
import { failureMessage } from "../../../service/failureMessage";
import type { NotifyPreview } from "../../../service/records";
import { formatTemplate, plural } from "../../../text/format";
import { texts } from "../../../text/texts";
import { notifyFailureWording } from "./notifyFailureWording";

export interface NotifyTarget {
  workspaceId: string;
  fileId: string;
  fileName: string;
}

// Shows to whom the client's e-mail about one file would go, then sends it.
export function NotifyClientDialog({
  target,
  onClose,
  onDone,
  onSessionExpired,
}: {
  target: NotifyTarget | null;
  onClose: () => void;
  onDone: (text: string) => void;
  onSessionExpired: () => void;
}) {
  const [preview, setPreview] = useState<NotifyPreview | null>(null);
  const [error, setError] = useState("");
  const [sending, setSending] = useState(false);
  const sendingNow = useRef(false);

  useEffect(() => {
    setPreview(null);
    setError("");
    if (!target) return;
    // Only the answer for the target still shown counts.
    let current = true;
    previewNotify(target.workspaceId, [target.fileId]).then(
      (answer) => {
        if (current) setPreview(answer);
      },
      (failure: unknown) => {
        if (!current) return;
        if (failure instanceof SessionExpiredError) onSessionExpired();
        else setError(failureMessage(failure, notifyFailureWording));
      },
    );
    return () => {
      current = false;
    };
  }, [target]); // eslint-disable-line react-hooks/exhaustive-deps -- one preview per target: a new callback is no new question

  const recipients = Array.isArray(preview?.recipients)
    ? preview.recipients
    : null;
  const noRecipients = recipients !== null && recipients.length === 0;

  const send = async () => {
    if (!target || sendingNow.current) return;
    sendingNow.current = true;
    setSending(true);
    setUiBusy(true);
    try {
      const answer = await notifyClient(target.workspaceId, [target.fileId]);
      const count = Array.isArray(answer?.recipients)
        ? answer.recipients.length
        : 0;
      onDone(plural(count, texts.notify.sentOne, texts.notify.sentMany));
    } catch (failure) {
      if (failure instanceof SessionExpiredError) onSessionExpired();
      else onDone(failureMessage(failure, notifyFailureWording));
    } finally {
      sendingNow.current = false;
      setSending(false);
      setUiBusy(false);
    }
  };

  return (
    <Modal
      open={target !== null}
      onClose={onClose}
      title={texts.notify.title}
      dismissDisabled={sending}
      footer={
        <>
          <Button variant="secondary" onClick={onClose} disabled={sending}>
            {texts.common.cancel}
          </Button>
          <Button
            variant="primary"
            onClick={() => void send()}
            loading={sending}
            disabled={recipients === null || noRecipients || error !== ""}
          >
            {texts.notify.send}
          </Button>
        </>
      }
    >
      {target && (
        <p className="notify-body">
          {formatTemplate(texts.notify.body, { name: target.fileName })}
        </p>
      )}
      {preview === null && error === "" && (
        <p className="notify-loading">
          <Spinner size={14} /> {texts.notify.loading}
        </p>
      )}
      {recipients !== null && recipients.length > 0 && (
        <ul className="notify-recipients">
          {recipients.map((r, i) => (
            <li key={i}>
              <span className="notify-name">{r.name}</span>
              <span className="notify-email">{r.email}</span>
            </li>
          ))}
        </ul>
      )}
      {(noRecipients || error !== "") && (
        <p className="notify-alert" role="alert">
          {error || texts.notify.noRecipients}
        </p>
      )}
    </Modal>
  );
}
