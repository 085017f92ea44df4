import { describe, expect, it } from "vitest";
import { decodeListing } from "./folderListing";

// The native side's compact text for a head of two rows (tests/browse/folder_entry_test.cpp writes the same).
const TEXT =
  '[{"dir":"/C","count":4,"states":[{"kind":"synced"},{"kind":"queued"},{"kind":"error","reason":"invalidName"}],' +
  '"rows":["Sub",1,0,5,0,"a\\"b\\nc.pdf",0,12,1700000000123,0]},\n["nou.pdf",2,0,0,1,"x.pdf",0,18446744073709551615,7,2]]';

describe("decodeListing", () => {
  it("gives the entries of the head, then of the rest, with their paths and states", () => {
    // The largest size a file can have reads as the nearest number, as JSON.parse gives it.
    expect(decodeListing(TEXT)).toEqual([
      { name: "Sub", path: "/C/Sub", isDir: true, size: 0, modifiedMs: 5, incoming: false, local: { kind: "synced" } },
      { name: 'a"b\nc.pdf', path: '/C/a"b\nc.pdf', isDir: false, size: 12, modifiedMs: 1700000000123, incoming: false, local: { kind: "synced" } },
      { name: "nou.pdf", path: "/C/nou.pdf", isDir: false, size: 0, modifiedMs: 0, incoming: true, local: { kind: "queued" } },
      { name: "x.pdf", path: "/C/x.pdf", isDir: false, size: 2 ** 64, modifiedMs: 7, incoming: false, local: { kind: "error", reason: "invalidName" } },
    ]);
  });

  it("reads an empty folder and the root", () => {
    expect(decodeListing('[{"dir":"","count":0,"states":[],"rows":[]},\n[]]')).toEqual([]);
    expect(decodeListing('[{"dir":"","count":1,"states":[{"kind":"synced"}],"rows":["A",1,0,0,0]},\n[]]')[0].path).toBe("/A");
  });
});
