import { useEffect, useState } from "react";
import { failureMessage } from "../../../service/failureMessage";
import { invoke } from "../../../shell/bridge";
import { onDragDropEvent } from "../../../shell/dragDrop";
import { formatCount, formatTemplate } from "../../../text/format";
import { texts } from "../../../text/texts";

// Files dropped anywhere on the window are copied into the folder shown; answers whether the drop target shows.
export function useFileDrop(
  path: string,
  folderName: string,
  onMessage: (text: string) => void,
  onImported: () => void,
): boolean {
  const [shown, setShown] = useState(false);
  useEffect(() => {
    let stop: (() => void) | null = null;
    let gone = false;
    const imported = (copies: unknown) => {
      const n = Array.isArray(copies) ? copies.length : 0;
      onMessage(
        formatTemplate(
          n === 1 ? texts.folder.copiedOne : texts.folder.copiedMany,
          {
            n: formatCount(n),
            name: folderName,
          },
        ),
      );
      onImported();
    };
    void onDragDropEvent((e) => {
      if (e.type === "enter" || e.type === "over") setShown(true);
      else if (e.type === "leave") setShown(false);
      else {
        setShown(false);
        if (!e.paths || e.paths.length === 0) return;
        invoke<string[]>("import_files", { into: path, sources: e.paths }).then(
          imported,
          (failure) => onMessage(failureMessage(failure)),
        );
      }
    }).then(
      (unlisten) => {
        if (gone) unlisten();
        else stop = unlisten;
      },
      () => {},
    );
    return () => {
      gone = true;
      stop?.();
    };
  }, [path, folderName, onMessage, onImported]);
  return shown;
}
