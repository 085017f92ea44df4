// The files' dialogs: the delete confirmation and the choice of where files move.
import { ConfirmDialog } from "../../../components/ConfirmDialog";
import { texts } from "../../../text/texts";
import { deleteQuestion } from "./deleteQuestion";
import { folderOf, MoveDialog } from "./MoveDialog";

export interface FileDialogsProps {
  // The files the open dialog is about; null while it is closed.
  deleting: string[] | null;
  moving: string[] | null;
  busy: boolean;
  rootLabel: string;
  onClose: () => void;
  onDelete: () => void;
  onMove: (into: string) => void;
}

export function FileDialogs({
  deleting,
  moving,
  busy,
  rootLabel,
  onClose,
  onDelete,
  onMove,
}: FileDialogsProps) {
  const question = deleteQuestion(deleting ?? []);
  return (
    <>
      <ConfirmDialog
        open={deleting !== null}
        onClose={onClose}
        onConfirm={onDelete}
        title={question.title}
        description={question.description}
        confirmLabel={texts.delete.confirm}
        cancelLabel={texts.common.cancel}
        variant="danger"
        loading={deleting !== null && busy}
      />
      <MoveDialog
        paths={moving}
        startAt={moving ? folderOf(moving[0]) : "/"}
        rootLabel={rootLabel}
        busy={moving !== null && busy}
        onClose={onClose}
        onMove={onMove}
      />
    </>
  );
}
