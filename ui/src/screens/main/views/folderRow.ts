// What a row of the folder shows beside its name and badge, and which actions it offers. Worked out only
// for the rows on screen.
import type { PathSyncInfo, WaitingBatch } from "../../../service/records";
import type { FileStatus } from "../../../status/fileStatus";
import type { FolderEntry } from "../../../status/folderEntry";
import { formatListTime, formatSize, parseInstant } from "../../../text/format";
import { texts } from "../../../text/texts";
import { joinPresent } from "../batches/batchState";
import type { NotifyTarget } from "../batches/NotifyClientDialog";
import type { BatchFile } from "./folderModel";

// The time (when the office received the file, else its change on disk) and the second line (an arriving
// file says so; a file, its size and who added it; a folder, nothing).
export function rowTexts(
  entry: FolderEntry,
  info: PathSyncInfo | undefined,
  now: number,
): { time: string; secondary: string } {
  const addedAt = parseInstant(info?.addedAt);
  const time = !Number.isNaN(addedAt)
    ? formatListTime(addedAt, now)
    : entry.modifiedMs
      ? formatListTime(entry.modifiedMs, now)
      : "";
  const secondary = entry.incoming
    ? texts.file.incoming
    : entry.isDir
      ? ""
      : joinPresent([formatSize(entry.size), info?.addedBy]);
  return { time, secondary };
}

export interface RowOffers {
  deletable: boolean;
  // The client notice of the file, when its status offers one and the office knows its workspace.
  notify: NotifyTarget | null;
  // The batch the file can be taken out of.
  exclude: { batch: WaitingBatch; fileId: string } | null;
}

// A folder is never deleted from its row, nor a file whose batch is being sent; a file of a batch not being
// sent can be taken out of it.
export function rowOffers(
  entry: FolderEntry,
  info: PathSyncInfo | undefined,
  status: FileStatus | null,
  batchFile: BatchFile | undefined,
): RowOffers {
  const going = batchFile?.state.going ?? false;
  return {
    deletable: !entry.isDir && !going,
    notify:
      status?.canNotify && info?.workspaceId
        ? {
            workspaceId: info.workspaceId,
            fileId: info.fileId,
            fileName: entry.name,
          }
        : null,
    exclude:
      batchFile && !going
        ? { batch: batchFile.batch, fileId: batchFile.file.fileId }
        : null,
  };
}
