// The ignore editor's text as the engine's pattern list: one pattern a line, trimmed, blanks dropped, duplicates kept.
export function parseIgnoreText(text: string): string[] {
  return text
    .split("\n")
    .map((line) => line.trim())
    .filter((line) => line !== "");
}

// The engine keeps a pattern list it cannot read and stops the folder, which the sync status then shows;
// the native side reports that with this beginning and the engine's English words, not for the user.
const REFUSED = "syncthing refused the ignore patterns: ";

export function isIgnoreRefusal(failure: unknown): boolean {
  return typeof failure === "string" && failure.startsWith(REFUSED);
}
