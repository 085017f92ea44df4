// The files' actions on the main screen: delete and move, each through its dialog, the outcome or the
// failure said on the message line, and the view that asked reloaded once the work is done.
import { useCallback } from "react";
import { SessionExpiredError } from "../../../service";
import { failureMessage } from "../../../service/failureMessage";
import { invoke } from "../../../shell/bridge";
import { plural } from "../../../text/format";
import { texts } from "../../../text/texts";
import type { DialogHost } from "../mainDialog";
import type { Reload } from "../viewProps";
import type { FileDialogsProps } from "./FileDialogs";
import { moveFiles } from "./moveFiles";

export function useFileActions({
  dialog,
  dispatch,
  show,
  endSession,
}: DialogHost & {
  show: (text: string) => void;
  endSession: () => void;
}) {
  const openDelete = useCallback(
    ({ paths }: { paths: string[] }, reload: Reload) => {
      if (paths.length > 0)
        dispatch({ type: "open", dialog: { kind: "delete", paths }, reload });
    },
    [dispatch],
  );

  const confirmDelete = async () => {
    if (dialog.kind !== "delete" || dialog.busy) return;
    const { paths, reload } = dialog;
    dispatch({ type: "start", kind: "delete" });
    try {
      const count = await invoke<number>("delete_synced_files", { paths });
      show(plural(count, texts.delete.doneOne, texts.delete.doneMany));
    } catch (failure) {
      show(failureMessage(failure, { ownWords: ["command"] }));
    }
    dispatch({ type: "finish", kind: "delete" });
    reload();
  };

  const openMove = useCallback(
    ({ paths }: { paths: string[] }, reload: Reload) => {
      if (paths.length > 0)
        dispatch({ type: "open", dialog: { kind: "move", paths }, reload });
    },
    [dispatch],
  );

  const move = async (into: string) => {
    if (dialog.kind !== "move" || dialog.busy) return;
    const { paths, reload } = dialog;
    dispatch({ type: "start", kind: "move" });
    try {
      const moved = await moveFiles(paths, into);
      show(
        moved === null
          ? plural(
              paths.length,
              texts.move.sameFolderOne,
              texts.move.sameFolder,
            )
          : plural(moved, texts.move.doneOne, texts.move.doneMany),
      );
      dispatch({ type: "finish", kind: "move" });
      reload();
    } catch (failure) {
      if (failure instanceof SessionExpiredError) endSession();
      else
        show(
          failureMessage(failure, {
            ownWords: ["command"],
            fallback: texts.move.failed,
          }),
        );
    } finally {
      dispatch({ type: "stop", kind: "move" });
    }
  };

  const busy = dialog.kind !== "none" && dialog.busy;
  const dialogs: Omit<FileDialogsProps, "rootLabel"> = {
    deleting: dialog.kind === "delete" ? dialog.paths : null,
    moving: dialog.kind === "move" ? dialog.paths : null,
    busy,
    onClose: () => dispatch({ type: "dismiss" }),
    onDelete: () => void confirmDelete(),
    onMove: (into) => void move(into),
  };
  return { onDelete: openDelete, onMove: openMove, dialogs };
}
