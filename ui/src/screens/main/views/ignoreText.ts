// The ignore editor's text as the engine's pattern list: one pattern a line, trimmed, blanks dropped, duplicates kept.
export function parseIgnoreText(text: string): string[] {
  return text
    .split("\n")
    .map((line) => line.trim())
    .filter((line) => line !== "");
}
