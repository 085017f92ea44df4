import { describe, expect, it } from "vitest";
import {
  engineQuoted,
  refusedLine,
  refusedLineOfError,
  refusedLineOfPattern,
} from "./ignoreRefusal";

// The engine's words, as it writes them for a refused line.
const refused = (quoted: string) =>
  `invalid pattern ${quoted} in ignore file: syntax error in pattern`;

describe("engineQuoted", () => {
  it.each([
    ["[abc", '"[abc"'],
    ['a"b\\c', '"a\\"b\\\\c"'],
    ["Àngels ñ €", '"Àngels ñ €"'],
    ["a\tb", '"a\\tb"'],
    ["a\u0001b\u007f", '"a\\x01b\\x7f"'],
    ["a\u00a0b\u200bc\u0085", '"a\\u00a0b\\u200bc\\u0085"'],
    ["\u{e0001}", '"\\U000e0001"'],
    ["😀", '"😀"'],
  ])("%j is quoted %s", (text, quoted) => {
    expect(engineQuoted(text)).toBe(quoted);
  });
});

describe("refusedLineOfError", () => {
  it.each([
    // The first line the engine cannot read, counted from 0.
    ["*.tmp\n[abc\n*.bak", refused('"[abc"'), 1],
    ["[abc", refused('"[abc"'), 0],
    // Read without the white space around it, and from an editor that keeps carriage returns.
    ["*.tmp\r\n  [abc \r\n", refused('"[abc"'), 1],
    ["*.tmp\n\u3000[abc\u00a0", refused('"[abc"'), 1],
    // Blank lines and comments count as lines of the editor but are never refused.
    ["\n// [abc\n\n[abc", refused('"[abc"'), 3],
    // A repeated line is refused where it first stands.
    ["*.tmp\n[abc\n[abc", refused('"[abc"'), 1],
    // A line that names a folder, refused with the ending the engine adds.
    ["*.tmp\ndocs/[x", refused('"docs/[x/**"'), 1],
    ["dir[/", refused('"dir[/**"'), 0],
    // Quotes, backslashes and tabs inside the line, as the engine escapes them.
    ['a"[b', refused('"a\\"[b"'), 0],
    ["a\\[b", refused('"a\\\\[b"'), 0],
    ["a\t[b", refused('"a\\t[b"'), 0],
    ["(?i)Àrea[", refused('"(?i)Àrea["'), 0],
    // A line that merely holds the refused one, or is held in it, is not it.
    ["[ab\n[abcd\nx[abc\n[abc", refused('"[abc"'), 3],
    // Words that name no line of the editor: a file an "#include" names, a list changed since, nothing.
    [
      "#include absent",
      "failed to load include file absent: no such file",
      null,
    ],
    ["*.tmp", refused('"[abc"'), null],
    ["[abc", "", null],
    ["", refused('"[abc"'), null],
  ])("%j with %j: line %s", (text, error, line) => {
    expect(refusedLineOfError(text, error)).toBe(line);
  });
});

describe("refusedLineOfPattern", () => {
  it.each([
    ["*.tmp\n[abc\n*.bak", "[abc", 1],
    ["*.tmp\n  [abc \n*.bak", "[abc", 1],
    ["*.tmp\n\n[abc\n[abc", "[abc", 2],
    ["*.tmp\n[abcd", "[abc", null],
    ["*.tmp\n", "", null],
  ])("%j sent as %j: line %s", (text, pattern, line) => {
    expect(refusedLineOfPattern(text, pattern)).toBe(line);
  });
});

describe("refusedLine", () => {
  it.each([
    [
      "*.tmp\n  [abc ",
      { from: "engine", error: refused('"[abc"') },
      { index: 1, pattern: "[abc" },
    ],
    [
      "*.tmp\n[abc",
      { from: "save", pattern: "[abc" },
      { index: 1, pattern: "[abc" },
    ],
    // The line mended in the editor: nothing is marked any more.
    ["*.tmp\n[abc]", { from: "engine", error: refused('"[abc"') }, null],
    ["*.tmp\n[abc]", { from: "save", pattern: "[abc" }, null],
    ["*.tmp", null, null],
  ] as const)("%j with %j", (text, refusal, line) => {
    expect(refusedLine(text, refusal)).toEqual(line);
  });
});
