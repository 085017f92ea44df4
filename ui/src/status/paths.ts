// Folder-relative paths as the service and the native side write them: "/"-separated, client folder first.

export function normalizePath(path: string): string {
  return "/" + path.normalize("NFC").replace(/\\/g, "/").replace(/^\/+/, "");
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
