// The folder listing as the page reads it. In the application's window the native side's compact form is
// read as it arrives (invokeRead): its first part, about a screen of rows, is sent as soon as the native side
// knows it, and is decoded (and handed to `onFirstRows`) while the rest is still being read; the rest is
// gathered as bytes and decoded once. Elsewhere (unit tests, say) the plain command answers.
import { inNativeWindow, invoke, invokeRead } from "../shell/bridge";
import type { FileSyncState, FolderEntry } from "./folderEntry";

interface Part {
  states: FileSyncState[];
  rows: unknown[];
}
interface Head extends Part {
  dir: string;
}
// The rest ends with the listing's token.
interface Rest extends Part {
  token?: string;
}

// Each entry is five values in a row: name, flags (1 directory, 2 incoming), size, modifiedMs and the index
// of its state among the states of the parts read so far, in order.
function decodeRows(
  dir: string,
  states: FileSyncState[],
  rows: unknown[],
  into: FolderEntry[],
): FolderEntry[] {
  const prefix = dir + "/";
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
      local: states[rows[i + 4] as number],
    });
  }
  return into;
}

// The answer's text is `[head,\nrest]`: the head is everything before the first line break (a JSON text
// holds no other, its strings escape theirs), with its opening bracket and its closing comma.
export interface HeadRead {
  dir: string;
  states: FileSyncState[];
  entries: FolderEntry[];
}

export function decodeHead(headText: string): HeadRead {
  const head = JSON.parse(headText.slice(1, headText.lastIndexOf(","))) as Head;
  const states = [...head.states];
  return {
    dir: head.dir,
    states,
    entries: decodeRows(head.dir, states, head.rows, []),
  };
}

// The rest, `{…}]`, decoded after the head's entries.
export function decodeRest(head: HeadRead, restText: string): FolderEntry[] {
  const rest = JSON.parse(restText.slice(0, restText.lastIndexOf("]"))) as Rest;
  const states = head.states.concat(rest.states);
  return withToken(
    decodeRows(head.dir, states, rest.rows, head.entries.slice()),
    rest.token,
  );
}

export function decodeListing(
  text: string,
  onFirstRows?: (entries: FolderEntry[]) => void,
): FolderEntry[] {
  const split = text.indexOf("\n");
  const head = decodeHead(text.slice(0, split));
  onFirstRows?.(head.entries.slice());
  return decodeRest(head, text.slice(split + 1));
}

const LINE_BREAK = 10;

// Reads the body in parts: the bytes up to the first line break are the head (a line break is one byte that
// no UTF-8 sequence holds), decoded as soon as they are in; the rest is kept as bytes until the end. A
// body without a line break is the answer "same" (`SAME`), or a listing cut short.
async function readInParts(
  body: ReadableStream<Uint8Array>,
  onFirstRows: (entries: FolderEntry[]) => void,
): Promise<FolderEntry[] | typeof SAME> {
  const reader = body.getReader();
  const headBytes: Uint8Array[] = [];
  const restBytes: Uint8Array[] = [];
  let head: HeadRead | null = null;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    if (head) {
      restBytes.push(value);
      continue;
    }
    const at = value.indexOf(LINE_BREAK);
    if (at < 0) {
      headBytes.push(value);
      continue;
    }
    headBytes.push(value.subarray(0, at));
    restBytes.push(value.subarray(at + 1));
    head = decodeHead(textOf(headBytes));
    onFirstRows(head.entries.slice());
  }
  if (!head) {
    if (isSame(textOf(headBytes))) return SAME;
    throw new Error("the listing ended before its first rows");
  }
  return decodeRest(head, textOf(restBytes));
}

// The native side's answer when the listing holds what the token the page handed it stands for.
const SAME = Symbol("same");
const SAME_TEXT = '{"same":true}';
const isSame = (text: string) => text === SAME_TEXT;

// The token of each listing read here, as the native side gave it: handed back with the next read of the
// same folder, which then answers "same" when nothing in it changed.
const tokens = new WeakMap<FolderEntry[], string>();

function withToken(entries: FolderEntry[], token: unknown): FolderEntry[] {
  if (typeof token === "string") tokens.set(entries, token);
  return entries;
}

function textOf(parts: Uint8Array[]): string {
  const whole = new Uint8Array(
    parts.reduce((sum, part) => sum + part.length, 0),
  );
  let at = 0;
  for (const part of parts) {
    whole.set(part, at);
    at += part.length;
  }
  return new TextDecoder().decode(whole);
}

// Lists the folder `path` (folder-relative; "" is the root). Given `held`, the whole listing of that folder
// last read here, answers that same array when the folder still holds the same (and then nothing is sent
// ahead, nor decoded). Rejects with the command's CommandFailure, or an Error when the answer is cut short.
export async function listFolder(
  path: string,
  onFirstRows?: (entries: FolderEntry[]) => void,
  held?: FolderEntry[],
): Promise<FolderEntry[]> {
  if (!inNativeWindow()) return invoke<FolderEntry[]>("list_folder", { path });
  const token = held && tokens.get(held);
  const response = await invokeRead(
    "list_folder_rows",
    token ? { path, unless: token } : { path },
  );
  if (onFirstRows && response.body) {
    const read = await readInParts(response.body, onFirstRows);
    if (read !== SAME) return read;
    if (token && held) return held;
    throw new Error("the listing answered same unasked");
  }
  const text = await response.text();
  if (token && held && isSame(text)) return held;
  return decodeListing(text);
}
