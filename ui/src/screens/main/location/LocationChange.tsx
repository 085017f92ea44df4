import { useEffect, useState } from "react";
import { Button } from "../../../components/Button";
import { ConfirmDialog } from "../../../components/ConfirmDialog";
import { failureMessage } from "../../../service/failureMessage";
import { invoke } from "../../../shell/bridge";
import { failureKind } from "../../../shell/commandFailure";
import { open as openDialog } from "../../../shell/dialog";
import { folderPrivacy, type FolderPrivacy } from "../../../shell/native";
import { texts } from "../../../text/texts";
import { subscribe } from "../refresh/subscribe";
import { ChangeProgress } from "./ChangeProgress";
import { startsMove } from "./folderPlace";
import type { LocationOutcome, MoveAnswer } from "./moveNotice";
import type { MoveProgress } from "./moveProgress";
import { PrivacyNote } from "./PrivacyNote";
import "./location.css";

// The control that changes the folder's place, its confirmation and its progress, for the settings' row
// that shows `place`: where the engine works (null while it does not say). The picker starts there, and
// only another place starts a change. How a change ended goes to `onOutcome` (the notice at the top of the window) or, when
// it was refused before anything changed, to `onError`.
export function LocationChange({
  folderId,
  place,
  onError,
  onOutcome,
}: {
  folderId: string;
  place: string | null;
  onError: (text: string) => void;
  onOutcome: (outcome: LocationOutcome) => void;
}) {
  // The place chosen, and whether other accounts can open it.
  const [pending, setPending] = useState<{
    to: string;
    privacy: FolderPrivacy;
  } | null>(null);
  const [moving, setMoving] = useState(false);
  // How far the native side has carried the folder's content, while it moves; before that, how far it has
  // compared the files the new place already holds.
  const [progress, setProgress] = useState<MoveProgress>();

  useEffect(() => {
    if (!moving) return;
    setProgress(undefined);
    return subscribe<MoveProgress>("folder:moving", setProgress);
  }, [moving]);

  const pick = async () => {
    const chosen = await openDialog({
      directory: true,
      multiple: false,
      title: texts.settings.pickLocationTitle,
      defaultPath: place ?? undefined,
    });
    if (!startsMove(chosen, place)) return;
    setPending({ to: chosen, privacy: await folderPrivacy(chosen) });
  };

  // One native command does the whole change: it refuses a place it cannot use before anything changes,
  // closes it to other accounts, pauses the folder, carries its files there so that the office sees nothing
  // deleted or changed, and resumes the folder if it was syncing; a move that stops part-way puts back what
  // it can and says where the files are.
  const move = async () => {
    if (!pending || moving || place === null) return;
    const from = place;
    setProgress(undefined);
    setMoving(true);
    void invoke("set_ui_busy", { busy: true }).catch(() => {});
    try {
      const answer = await invoke<MoveAnswer>("st_set_folder_path", {
        folderId,
        path: pending.to,
      });
      setPending(null);
      onOutcome({ kind: "moved", answer, from });
    } catch (failure) {
      if (failureKind(failure) === "moveStopped")
        onOutcome({ kind: "stopped", text: failureMessage(failure) });
      else onError(failureMessage(failure));
    } finally {
      setMoving(false);
      void invoke("set_ui_busy", { busy: false }).catch(() => {});
    }
  };

  return (
    <>
      <Button
        variant="secondary"
        size="sm"
        disabled={place === null}
        onClick={() => void pick().catch(() => {})}
      >
        {texts.settings.deviceNameEdit}
      </Button>
      <ConfirmDialog
        open={pending !== null}
        onClose={() => setPending(null)}
        onConfirm={() => void move()}
        title={texts.status.changePath}
        description={texts.status.changePathMoves}
        confirmLabel={texts.common.save}
        cancelLabel={texts.common.cancel}
        loading={moving}
      >
        <p className="confirm-description confirm-detail">
          {texts.settings.newLocation}{" "}
          <strong className="confirm-path">{pending?.to}</strong>
        </p>
        {moving && <ChangeProgress progress={progress} />}
        {pending && <PrivacyNote privacy={pending.privacy} />}
      </ConfirmDialog>
    </>
  );
}
