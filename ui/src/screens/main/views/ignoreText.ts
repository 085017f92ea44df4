import { texts } from "../../../text/texts";

// The ignore editor's text as the engine's pattern list: one pattern a line, trimmed, blanks dropped, duplicates kept.
export function parseIgnoreText(text: string): string[] {
  return text
    .split("\n")
    .map((line) => line.trim())
    .filter((line) => line !== "");
}

// A list the engine refused, which then keeps the list it had: the refused pattern named when the engine
// named one of the page's.
export function refusedIgnoresText(pattern: string | undefined): string {
  // Replaced by a function, so that a pattern holding "$&" or braces is shown as it is.
  return pattern
    ? texts.settings.ignoreRefused.replace("{pattern}", () => pattern)
    : texts.settings.ignoreRefusedUnnamed;
}
