// The one call of the native folder listing: how its answer travels and is read stays here.
import { invoke } from "../../../shell/bridge";
import type { FolderEntry } from "../../../status/folderEntry";

export function listFolder(path: string): Promise<FolderEntry[]> {
  return invoke<FolderEntry[]>("list_folder", { path });
}
