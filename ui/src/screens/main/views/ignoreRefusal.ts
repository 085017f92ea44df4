// Which line of the ignore editor the engine refused. The engine reads each line without the white space
// around it, skips blank lines, "//" comments and lines it has read before, and names the first line it
// cannot read in its words: invalid pattern "…" in ignore file (the line quoted as its language quotes
// text, and a line that names a folder with the ending it adds to match the folder's content).

// The ends the engine cuts: its language's white space (a byte-order mark is no white space there).
const GO_SPACE = /^[\t\n\v\f\r \u0085\p{Z}]+|[\t\n\v\f\r \u0085\p{Z}]+$/gu;
const PRINTABLE = /^[\p{L}\p{M}\p{N}\p{P}\p{S} ]$/u;
const NAMED: Record<string, string> = {
  "\u0007": "\\a",
  "\b": "\\b",
  "\f": "\\f",
  "\n": "\\n",
  "\r": "\\r",
  "\t": "\\t",
  "\v": "\\v",
  '"': '\\"',
  "\\": "\\\\",
};

export function engineLine(line: string): string {
  return line.replace(GO_SPACE, "");
}

// A text as the engine quotes it in its errors.
export function engineQuoted(text: string): string {
  let quoted = '"';
  for (const char of text) {
    const code = char.codePointAt(0) ?? 0;
    if (NAMED[char]) quoted += NAMED[char];
    else if (PRINTABLE.test(char)) quoted += char;
    else if (code < 0x80) quoted += "\\x" + code.toString(16).padStart(2, "0");
    else if (code < 0x10000)
      quoted += "\\u" + code.toString(16).padStart(4, "0");
    else quoted += "\\U" + code.toString(16).padStart(8, "0");
  }
  return quoted + '"';
}

// The line of `text` (counted from 0) the engine's `error` names; null when it names none of them.
export function refusedLineOfError(text: string, error: string): number | null {
  const lines = text.split("\n");
  for (let index = 0; index < lines.length; index++) {
    const line = engineLine(lines[index]);
    if (line === "" || line.startsWith("//")) continue;
    for (const variant of [line, line + "/**", line + "**"]) {
      if (
        error.includes(
          `invalid pattern ${engineQuoted(variant)} in ignore file`,
        )
      )
        return index;
    }
  }
  return null;
}

// The line of `text` (counted from 0) that was sent as `pattern` (the editor's list trims each line); null
// when none was.
export function refusedLineOfPattern(
  text: string,
  pattern: string,
): number | null {
  const wanted = pattern.trim();
  if (wanted === "") return null;
  const index = text.split("\n").findIndex((line) => line.trim() === wanted);
  return index < 0 ? null : index;
}

// What the engine refused in the list, as the editor learnt it: its own words about the list it holds, or
// the pattern it refused in a list the editor saved.
export type IgnoreRefusal =
  { from: "engine"; error: string } | { from: "save"; pattern: string };

// The refused line of `text`, with the line as it stands there; null when `refusal` names none.
export function refusedLine(
  text: string,
  refusal: IgnoreRefusal | null,
): { index: number; pattern: string } | null {
  if (!refusal) return null;
  const index =
    refusal.from === "engine"
      ? refusedLineOfError(text, refusal.error)
      : refusedLineOfPattern(text, refusal.pattern);
  return index === null
    ? null
    : { index, pattern: text.split("\n")[index].trim() };
}
