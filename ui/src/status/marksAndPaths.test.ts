import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  holdMarks,
  isMarked,
  markRecent,
  resetMarks,
  subscribeMarks,
} from "./marks";
import { clientOfPath, normalizePath, parentFolders } from "./paths";

describe("marks", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    resetMarks();
  });
  afterEach(() => vi.useRealTimers());

  it("marks for 2.5 s and tells subscribers at the start and 50 ms after the end", () => {
    const seen = vi.fn();
    subscribeMarks(seen);
    markRecent(["a"]);
    expect(seen).toHaveBeenCalledTimes(1);
    expect(isMarked("a")).toBe(true);
    vi.advanceTimersByTime(2_500);
    expect(isMarked("a")).toBe(false); // an expiry equal to now is over
    vi.advanceTimersByTime(49);
    expect(seen).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(1);
    expect(seen).toHaveBeenCalledTimes(2);
  });

  it("tells nobody of an empty list, and unsubscribed callbacks are not called", () => {
    const seen = vi.fn();
    const stop = subscribeMarks(seen);
    markRecent([]);
    expect(seen).not.toHaveBeenCalled();
    stop();
    markRecent(["a"]);
    expect(seen).not.toHaveBeenCalled();
    expect(isMarked("")).toBe(false);
    expect(isMarked(null)).toBe(false);
  });

  it("a short mark never shortens a hold; the release leaves 2.5 s more", () => {
    const release = holdMarks(["a", "b"]);
    markRecent(["a"]);
    vi.advanceTimersByTime(3_600_000);
    expect(isMarked("a")).toBe(true);
    release();
    vi.advanceTimersByTime(2_499);
    expect(isMarked("a") && isMarked("b")).toBe(true);
    vi.advanceTimersByTime(1);
    expect(isMarked("a") || isMarked("b")).toBe(false);
  });
});

describe("paths", () => {
  it.each([
    ["A\\b.pdf", "/A/b.pdf", ["A"], "A"],
    ["//A/b", "/A/b", ["A"], "A"],
    ["/A/B/c.pdf", "/A/B/c.pdf", ["A", "B"], "A"],
    ["A\\B\\c.pdf", "/A/B/c.pdf", ["A", "B"], "A"],
    ["/A/", "/A/", [], null],
    ["c.pdf", "/c.pdf", [], null],
    ["/A", "/A", [], null],
    ["/Pe\u0301rez/x", "/P\u00e9rez/x", ["P\u00e9rez"], "P\u00e9rez"],
    // A "/"-separated path's backslash belongs to a name: no folder is made of it.
    ["/A/a\\b.pdf", "/A/a\\b.pdf", ["A"], "A"],
    ["A/a\\b.pdf", "/A/a\\b.pdf", ["A"], "A"],
    ["/x\\y.pdf", "/x\\y.pdf", [], null],
  ] as const)("%s", (path, normal, parents, client) => {
    expect(normalizePath(path)).toBe(normal);
    expect(parentFolders(path)).toEqual(parents);
    expect(clientOfPath(path)).toBe(client);
  });
});
