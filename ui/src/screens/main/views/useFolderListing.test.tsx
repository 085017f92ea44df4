import { afterEach, describe, expect, it, vi } from "vitest";
import { act } from "react";
import type { FolderEntry } from "../../../status/folderEntry";
import { cleanup, render, settle } from "../../../testing/render";
import { useFolderListing } from "./useFolderListing";

// Each listing waits until the test answers it; its first rows come through the callback meanwhile.
// `held` is the listing handed back as the one shown; answering it is the native side's "same".
const asked: {
  onFirstRows?: (entries: FolderEntry[]) => void;
  held?: FolderEntry[];
  answer: (entries: FolderEntry[]) => void;
  fail: () => void;
}[] = [];
vi.mock("../../../status/folderListing", () => ({
  listFolder: (
    _path: string,
    onFirstRows?: (entries: FolderEntry[]) => void,
    held?: FolderEntry[],
  ) =>
    new Promise<FolderEntry[]>((answer, reject) =>
      asked.push({
        onFirstRows,
        held,
        answer,
        fail: () => reject(new Error("x")),
      }),
    ),
}));
// The files' service records: never answered, unless a test says otherwise.
const service = vi.hoisted(() => ({
  SessionExpiredError: class extends Error {},
  getSyncStatus: (() => new Promise(() => {})) as () => Promise<unknown>,
}));
vi.mock("../../../service", () => ({
  getSyncStatus: () => service.getSyncStatus(),
  SessionExpiredError: service.SessionExpiredError,
}));

afterEach(() => {
  cleanup();
  asked.length = 0;
  service.getSyncStatus = () => new Promise(() => {});
});

const file = (name: string): FolderEntry => ({
  name,
  path: `/C/${name}`,
  isDir: false,
  size: 1,
  modifiedMs: 0,
  incoming: false,
  local: { kind: "synced" },
});

let reload: () => Promise<void> = async () => {};
const sessionExpired = vi.fn();
function Shown() {
  const listing = useFolderListing("/C", sessionExpired);
  reload = listing.reload;
  return (
    <>
      <div id="rows">
        {listing.listing.entries?.map((e) => e.name).join(",") ?? "none"}
        {listing.listing.whole ? "" : " (first rows)"}
      </div>
      <div id="seen">
        {[...listing.listing.firstSeen].map(([p, at]) => `${p}@${at}`).join()}
      </div>
    </>
  );
}
const rows = () => document.getElementById("rows")!.textContent;
const arrivals = () => document.getElementById("seen")!.textContent;

describe("the folder listing hook", () => {
  it("shows a new folder's first rows before its listing is whole, and a shown folder's rows until the next is whole", async () => {
    render(<Shown />);
    void act(() => void reload());
    await settle();
    act(() => asked[0].onFirstRows?.([file("a"), file("b")]));
    expect(rows()).toBe("a,b (first rows)");
    await act(async () => asked[0].answer([file("a"), file("b"), file("c")]));
    expect(rows()).toBe("a,b,c");

    void act(() => void reload());
    await settle();
    act(() => asked[1].onFirstRows?.([file("x")]));
    expect(rows()).toBe("a,b,c");
    await act(async () => asked[1].answer([file("x"), file("y")]));
    expect(rows()).toBe("x,y");
  });

  it("keeps the newer of two listings answered out of order, and when its new file first showed", async () => {
    const now = vi.spyOn(Date, "now").mockReturnValue(1_000);
    try {
      render(<Shown />);
      void act(() => void reload());
      await settle();
      await act(async () => asked[0].answer([file("a")]));
      // A poll and an event's reload overlap; the later answers first, with a file that appeared.
      void act(() => void reload());
      void act(() => void reload());
      await settle();
      now.mockReturnValue(2_000);
      await act(async () => asked[2].answer([file("a"), file("b")]));
      now.mockReturnValue(3_000);
      await act(async () => asked[1].answer([file("a")]));
      expect([rows(), arrivals()]).toEqual(["a,b", "/C/b@2000"]);
      // The next listing still holds b: it arrived at 2 s, not now.
      void act(() => void reload());
      await settle();
      now.mockReturnValue(4_000);
      await act(async () => asked[3].answer([file("a"), file("b")]));
      expect([rows(), arrivals()]).toEqual(["a,b", "/C/b@2000"]);
    } finally {
      now.mockRestore();
    }
  });

  it("ends the session when the files' records meet an expired one", async () => {
    service.getSyncStatus = () =>
      Promise.reject(new service.SessionExpiredError());
    render(<Shown />);
    void act(() => void reload());
    await settle();
    await act(async () => asked[0].answer([file("a")]));
    await settle();
    expect(sessionExpired).toHaveBeenCalledTimes(1);
  });

  it("hands back the whole listing it shows; the same answered keeps it, and the records are asked again", async () => {
    const statusAsks = vi.fn(() => new Promise(() => {}));
    service.getSyncStatus = statusAsks;
    let renders = 0;
    function Counted() {
      renders++;
      return <Shown />;
    }
    render(<Counted />);
    void act(() => void reload());
    await settle();
    expect(asked[0].held).toBeUndefined();
    act(() => asked[0].onFirstRows?.([file("a")]));
    const whole = [file("a"), file("b")];
    await act(async () => asked[0].answer(whole));
    expect(statusAsks).toHaveBeenCalledTimes(1);

    void act(() => void reload());
    await settle();
    expect(asked[1].held).toBe(whole);
    const drawn = renders;
    await act(async () => asked[1].answer(whole));
    expect(rows()).toBe("a,b");
    expect(renders).toBe(drawn);
    expect(statusAsks).toHaveBeenCalledTimes(2);

    // Two reloads overlap: the older answers a change, the newer "same" as the listing both held, which is
    // then what the folder holds.
    void act(() => void reload());
    void act(() => void reload());
    await settle();
    expect(asked[3].held).toBe(whole);
    await act(async () => asked[2].answer([file("c")]));
    expect(rows()).toBe("c");
    await act(async () => asked[3].answer(whole));
    expect(rows()).toBe("a,b");

    // After a failed listing nothing is handed back.
    void act(() => void reload());
    await settle();
    await act(async () => asked[4].fail());
    void act(() => void reload());
    await settle();
    expect(asked[5].held).toBeUndefined();
  });
});
