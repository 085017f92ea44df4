import { describe, expect, it } from "vitest";
import sharedOrder from "../testing/nameOrder.json";
import { compareNames, comparePaths } from "./nameOrder";

describe("name order", () => {
  it.each([
    // Numbers by their value, wherever they stand in the name.
    [
      ["Client-10", "Client-2", "Client-1"],
      ["Client-1", "Client-2", "Client-10"],
    ],
    [
      ["Factura 10.pdf", "Factura 9.pdf", "factura 100.pdf"],
      ["Factura 9.pdf", "Factura 10.pdf", "factura 100.pdf"],
    ],
    [
      ["2024-11", "2024-2", "2023-12"],
      ["2023-12", "2024-2", "2024-11"],
    ],
    // The Catalan alphabet, case and accents aside; the middle dot is not a letter.
    [
      ["Zeta", "Àvila", "avila b", "Col·legi", "Colom"],
      ["Àvila", "avila b", "Col·legi", "Colom", "Zeta"],
    ],
  ])("%j", (names, sorted) => {
    expect([...names].sort(compareNames)).toEqual(sorted);
  });

  // The table the native listing is checked against too: both halves of a screen list names alike.
  it.each([
    ["reversed", (names: string[]) => [...names].reverse()],
    // Every third name first: equal names arrive split up and out of their order.
    [
      "interleaved",
      (names: string[]) =>
        [0, 1, 2].flatMap((r) => names.filter((_, i) => i % 3 === r)).reverse(),
    ],
  ])(
    "lists the shared table in its order, from any order (%s)",
    (_, arrange) => {
      const names = arrange(sharedOrder.order);
      expect(names).not.toEqual(sharedOrder.order);
      expect(names.sort(compareNames)).toEqual(sharedOrder.order);
    },
  );

  it("tells only the same name equal", () => {
    expect(compareNames("Àvila", "Àvila")).toBe(0);
    expect(Math.sign(compareNames("Àvila", "avila"))).toBe(1);
    expect(Math.sign(compareNames("Rebut 02", "Rebut 2"))).toBe(-1);
  });

  it.each([
    [
      [
        "/C/Sub 10/a.pdf",
        "/C/b.pdf",
        "/C/Sub 2/z.pdf",
        "/C/a 10.pdf",
        "/C/a 9.pdf",
      ],
      [
        "/C/a 9.pdf",
        "/C/a 10.pdf",
        "/C/b.pdf",
        "/C/Sub 2/z.pdf",
        "/C/Sub 10/a.pdf",
      ],
    ],
    [
      ["/B/x", "/A 10/x", "/A 2/y"],
      ["/A 2/y", "/A 10/x", "/B/x"],
    ],
  ])("paths %j", (paths, sorted) => {
    expect([...paths].sort(comparePaths)).toEqual(sorted);
  });
});
