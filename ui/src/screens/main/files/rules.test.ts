import { describe, expect, it } from "vitest";
import { CommandFailure } from "../../../shell/commandFailure";
import { deleteQuestion } from "./deleteQuestion";
import { remainingMoves } from "./moveFailure";

const plan = [
  { from: "/A/a.pdf", to: "/B/a.pdf" },
  { from: "/A/b.pdf", to: "/B/b.pdf" },
  { from: "/A/c.pdf", to: "/B/c (2).pdf" },
];

describe("the moves a stopped execution may have left", () => {
  it.each([
    ["the first entry", new CommandFailure("x", "other", "/B/a.pdf"), 0],
    ["a middle entry", new CommandFailure("x", "other", "/B/b.pdf"), 1],
    ["the last entry", new CommandFailure("x", "other", "/B/c (2).pdf"), 2],
    ["an item of no entry", new CommandFailure("x", "other", "/B/z.pdf"), 0],
    ["no item", new CommandFailure("No s’ha pogut moure b.pdf"), 0],
    ["a bare text naming an entry", "No s’ha pogut moure b.pdf", 0],
    ["something else", new Error("b.pdf"), 0],
  ])("%s", (_, failure, from) => {
    expect(remainingMoves(plan, failure)).toEqual(plan.slice(from));
  });

  it("reads the item, not the text: a reworded text changes nothing", () => {
    for (const text of [
      "Ja hi ha un fitxer anomenat b.pdf a la carpeta de destí",
      "Ja hi ha un fitxer anomenat a.pdf a la carpeta de destí",
      "b.pdf ja existeix",
      "",
    ]) {
      expect(
        remainingMoves(plan, new CommandFailure(text, "other", "/B/b.pdf")),
      ).toEqual(plan.slice(1));
    }
  });
});

describe("the delete question", () => {
  it.each([
    [
      "one file, by its name",
      ["/Client A/Rebuts/{any} a.pdf"],
      "Vols eliminar «{any} a.pdf»?",
      "S’eliminarà d’aquest ordinador i de tots els de la gestoria, i el client ja no el veurà. En aquest ordinador quedarà a la Paperera.",
    ],
    [
      "several files, by their count",
      ["/Client A/a.pdf", "/Client A/b.pdf", "/Client B/c.pdf"],
      "Vols eliminar 3 fitxers?",
      "S’eliminaran d’aquest ordinador i de tots els de la gestoria, i el client ja no els veurà. En aquest ordinador quedaran a la Paperera.",
    ],
  ])("%s", (_, paths, title, description) => {
    expect(deleteQuestion(paths)).toEqual({ title, description });
  });
});
