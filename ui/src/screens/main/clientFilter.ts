// The sidebar's client list: folders only, sorted and filtered the Catalan way, ignoring case and accents,
// with numbers in names read by their value.
import type { FolderEntry } from "../../status/folderEntry";
import { compareNames } from "../../text/nameOrder";

// Lower-cased and stripped of combining marks; the middle dot of "l·l" is not one and stays.
function fold(text: string): string {
  return text.toLocaleLowerCase("ca").normalize("NFD").replace(/\p{M}/gu, "");
}

export function clientFolders(
  clients: FolderEntry[] | null,
  filter: string,
): FolderEntry[] {
  const folders = (clients ?? [])
    .filter((e) => e.isDir)
    .sort((a, b) => compareNames(a.name, b.name));
  const wanted = fold(filter.trim());
  return wanted === ""
    ? folders
    : folders.filter((f) => fold(f.name).includes(wanted));
}

// The client folder a view is in: "/" and the first part of a folder view's path.
export function activeClientPath(view: {
  kind: string;
  path?: string;
}): string | null {
  if (view.kind !== "folder" || typeof view.path !== "string") return null;
  const first = view.path.split("/").find((p) => p !== "");
  return first === undefined ? null : `/${first}`;
}
