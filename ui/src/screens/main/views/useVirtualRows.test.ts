import { describe, expect, it } from "vitest";
import { nextRange, ROW_HEIGHT } from "./useVirtualRows";

const H = ROW_HEIGHT;

describe("the rows a long list draws", () => {
  it.each([
    ["a list at its top draws what shows and six more", { from: 0, to: 0 }, 0, 10 * H, { from: 0, to: 16 }],
    ["a range that still covers the view is kept", { from: 0, to: 16 }, 5 * H, 10 * H, { from: 0, to: 16 }],
    ["a wider first guess is kept while it is not much wider", { from: 0, to: 33 }, 0, 10 * H, { from: 0, to: 33 }],
    ["a scroll past the drawn rows draws around the view", { from: 0, to: 16 }, 20 * H, 10 * H, { from: 14, to: 36 }],
    ["a jump far down draws only around the view", { from: 0, to: 16 }, 5_000 * H, 10 * H, { from: 4_994, to: 5_016 }],
    ["a range far wider than needed is cut", { from: 0, to: 200 }, 0, 10 * H, { from: 0, to: 16 }],
    ["rows that begin below the top of the list", { from: 0, to: 0 }, -3 * H, 10 * H, { from: 0, to: 13 }],
    ["a row half in view counts", { from: 0, to: 0 }, H / 2, 10 * H, { from: 0, to: 17 }],
  ])("%s", (_, current, offset, height, expected) => {
    expect(nextRange(current, offset, height)).toEqual(expected);
  });

  it("gives back the same range when nothing changes, so the list is not drawn again", () => {
    const drawn = { from: 14, to: 36 };
    expect(nextRange(drawn, 20 * H, 10 * H)).toBe(drawn);
  });
});
