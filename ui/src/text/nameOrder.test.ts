import { describe, expect, it } from "vitest";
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

  it("keeps names equal but for case and accents together, so a stable sort keeps their order", () => {
    expect(compareNames("Àvila", "avila")).toBe(0);
    expect(compareNames("Rebut 02", "Rebut 2")).toBe(0);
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
