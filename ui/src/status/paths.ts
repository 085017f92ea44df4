// Folder-relative paths as the service and the native side write them: "/"-separated, client folder first.

// A path that holds a "/" is already "/"-separated, and a backslash in it is part of a name (names may hold
// one on this system); only a path without any "/" is in the backslash-separated form.
export function normalizePath(path: string): string {
  const slashed = path.includes("/") ? path : path.replace(/\\/g, "/");
  return "/" + slashed.normalize("NFC").replace(/^\/+/, "");
}

export function parentFolders(path: string): string[] {
  const parts = normalizePath(path)
    .split("/")
    .filter((p) => p !== "");
  return parts.slice(0, -1);
}

// The client folder a path lies in; an item directly under the root has none.
export function clientOfPath(path: string): string | null {
  return parentFolders(path)[0] ?? null;
}

// The sync engine's copy of a file two people changed at once: "<name>.sync-conflict-<date>-<time>-<device>.<ext>".
// It is the engine's, never a document for a client.
export function isConflictCopy(path: string): boolean {
  return path.includes(".sync-conflict-");
}
