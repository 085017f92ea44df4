// The folder listing as the page reads it. In the application's window the native side's compact form is
// read from the page's own scheme; its first screen of rows is decoded (and handed to `onFirstRows`) before
// the rest. Read whole rather than chunk by chunk: the page's stream reader took longer over the chunks than
// the text took to arrive. Elsewhere (unit tests, say) the plain command answers.
import { invoke } from "../shell/bridge";
import type { FileSyncState, FolderEntry } from "./folderEntry";

// How the native side reads a command over the scheme, and the one it reads the listing with.
const READ_PATH = "/read/list_folder_rows";

interface Head {
  dir: string;
  count: number;
  states: FileSyncState[];
  rows: unknown[];
}

// Each entry is five values in a row: name, flags (1 directory, 2 incoming), size, modifiedMs and the index
// of its state in the head's `states`.
export function decodeRows(
  head: Head,
  rows: unknown[],
  into: FolderEntry[] = [],
): FolderEntry[] {
  const prefix = head.dir + "/";
  for (let i = 0; i + 4 < rows.length; i += 5) {
    const name = rows[i] as string;
    const flags = rows[i + 1] as number;
    into.push({
      name,
      path: prefix + name,
      isDir: (flags & 1) !== 0,
      size: rows[i + 2] as number,
      modifiedMs: rows[i + 3] as number,
      incoming: (flags & 2) !== 0,
      local: head.states[rows[i + 4] as number],
    });
  }
  return into;
}

// The answer's text is `[head,\n[rest…]]`: the head ends at its first line break (a JSON text holds no
// other, its strings escape theirs).
export function decodeListing(
  text: string,
  onFirstRows?: (entries: FolderEntry[]) => void,
): FolderEntry[] {
  const split = text.indexOf("\n");
  const head = JSON.parse(text.slice(1, split - 1)) as Head;
  const entries = decodeRows(head, head.rows);
  onFirstRows?.(entries.slice());
  return decodeRows(
    head,
    JSON.parse(text.slice(split + 1, -1)) as unknown[],
    entries,
  );
}

const nativeWindow = () =>
  !!(window as { webkit?: { messageHandlers?: Record<string, unknown> } })
    .webkit?.messageHandlers?.durnavel;

// Lists the folder `path` (folder-relative; "" is the root). Rejects with the command's failure text.
export async function listFolder(
  path: string,
  onFirstRows?: (entries: FolderEntry[]) => void,
): Promise<FolderEntry[]> {
  if (!nativeWindow()) return invoke<FolderEntry[]>("list_folder", { path });
  const response = await fetch(
    `${READ_PATH}?${encodeURIComponent(JSON.stringify({ path }))}`,
    {
      cache: "no-store",
    },
  );
  const text = await response.text();
  if (!response.ok) throw JSON.parse(text) as string;
  return decodeListing(text, onFirstRows);
}
