import { afterEach, describe, expect, it, vi } from "vitest";
import { CommandFailure } from "../shell/commandFailure";
import { decodeListing, listFolder } from "./folderListing";

// The native side's compact text for a head of two rows (tests/browse/folder_entry_test.cpp writes the same).
const TEXT =
  '[{"dir":"/C","states":[{"kind":"synced"}],"rows":["Sub",1,0,5,0,"a\\"b\\nc.pdf",0,12,1700000000123,0]},\n' +
  '{"states":[{"kind":"queued"},{"kind":"error","reason":"invalidName"}],"rows":["nou.pdf",2,0,0,1,"x.pdf",0,18446744073709551615,7,2]}]';

const ENTRIES = [
  {
    name: "Sub",
    path: "/C/Sub",
    isDir: true,
    size: 0,
    modifiedMs: 5,
    incoming: false,
    local: { kind: "synced" },
  },
  {
    name: 'a"b\nc.pdf',
    path: '/C/a"b\nc.pdf',
    isDir: false,
    size: 12,
    modifiedMs: 1700000000123,
    incoming: false,
    local: { kind: "synced" },
  },
  {
    name: "nou.pdf",
    path: "/C/nou.pdf",
    isDir: false,
    size: 0,
    modifiedMs: 0,
    incoming: true,
    local: { kind: "queued" },
  },
  // The largest size a file can have reads as the nearest number, as JSON.parse gives it.
  {
    name: "x.pdf",
    path: "/C/x.pdf",
    isDir: false,
    size: 2 ** 64,
    modifiedMs: 7,
    incoming: false,
    local: { kind: "error", reason: "invalidName" },
  },
];

describe("decodeListing", () => {
  it("gives the entries of the head, then of the rest, with their paths and states", () => {
    const first = vi.fn();
    expect(decodeListing(TEXT, first)).toEqual(ENTRIES);
    expect(first).toHaveBeenCalledWith(ENTRIES.slice(0, 2));
  });

  it("reads an empty folder and the root", () => {
    expect(
      decodeListing(
        '[{"dir":"","states":[],"rows":[]},\n{"states":[],"rows":[]}]',
      ),
    ).toEqual([]);
    expect(
      decodeListing(
        '[{"dir":"","states":[{"kind":"synced"}],"rows":["A",1,0,0,0]},\n{"states":[],"rows":[]}]',
      )[0].path,
    ).toBe("/A");
  });
});

describe("listFolder in the application's window", () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    delete (window as { webkit?: unknown }).webkit;
  });

  // The body arrives in the parts given; the next part only once the test lets it go.
  function serve(parts: Uint8Array[], status = 200) {
    const gates = parts.map(() => {
      let resolve = () => {};
      const promise = new Promise<void>((r) => (resolve = r));
      return { promise, resolve };
    });
    const body = new ReadableStream<Uint8Array>({
      async start(controller) {
        for (const [i, part] of parts.entries()) {
          await gates[i].promise;
          controller.enqueue(part);
        }
        controller.close();
      },
    });
    (window as { webkit?: unknown }).webkit = {
      messageHandlers: { durnavel: {} },
    };
    vi.stubGlobal(
      "fetch",
      vi.fn(async () => new Response(body, { status })),
    );
    return (i: number) => gates[i].resolve();
  }

  it("shows the first rows before the rest has arrived, whatever the parts' bounds", async () => {
    const bytes = new TextEncoder().encode(TEXT.replace("x.pdf", "àx.pdf"));
    const lineBreak = bytes.indexOf(10);
    const accent = bytes.lastIndexOf(0xc3);
    // Cut just before the head's line break and in the middle of a two-byte character.
    const release = serve([
      bytes.subarray(0, lineBreak),
      bytes.subarray(lineBreak, accent + 1),
      bytes.subarray(accent + 1),
    ]);
    const first = vi.fn();
    const listed = listFolder("/C", first);
    release(0);
    await vi.waitFor(() => expect(fetch).toHaveBeenCalled());
    await new Promise((r) => setTimeout(r, 10));
    expect(first).not.toHaveBeenCalled();
    release(1);
    await vi.waitFor(() =>
      expect(first).toHaveBeenCalledWith(ENTRIES.slice(0, 2)),
    );
    release(2);
    const entries = await listed;
    expect(entries.map((e) => e.name)).toEqual([
      "Sub",
      'a"b\nc.pdf',
      "nou.pdf",
      "àx.pdf",
    ]);
    expect(entries[3].local).toEqual({ kind: "error", reason: "invalidName" });
  });

  it("fails when the answer is cut short after its first rows, and with the native side's text", async () => {
    const bytes = new TextEncoder().encode(TEXT);
    const release = serve([bytes.subarray(0, bytes.indexOf(10) + 20)]);
    release(0);
    const first = vi.fn();
    await expect(listFolder("/C", first)).rejects.toThrow();
    expect(first).toHaveBeenCalledTimes(1);

    // Ended before its first line break (also with no byte at all): a failure, never an empty folder.
    for (const parts of [[bytes.subarray(0, bytes.indexOf(10))], []]) {
      const cut = serve(parts);
      parts.forEach((_, i) => cut(i));
      const early = vi.fn();
      await expect(listFolder("/C", early)).rejects.toThrow(
        "the listing ended before its first rows",
      );
      expect(early).not.toHaveBeenCalled();
    }

    // The native side's failure, with its kind and item as every command's failure carries them.
    serve(
      [
        new TextEncoder().encode(
          JSON.stringify({
            ok: false,
            value: "Aquest element ja no és en aquest ordinador",
            kind: "notFound",
            item: "/C",
          }),
        ),
      ],
      422,
    )(0);
    await expect(listFolder("/C", first)).rejects.toEqual(
      new CommandFailure(
        "Aquest element ja no és en aquest ordinador",
        "notFound",
        "/C",
      ),
    );
    expect(fetch).toHaveBeenCalledWith(
      `/read/list_folder_rows?${encodeURIComponent('{"path":"/C"}')}`,
      { cache: "no-store" },
    );
  });

  // The native side's token ends the rest; handed back with the next read, "same" gives the held array.
  it("hands back the token of the listing it holds, and answers that listing when the folder is the same", async () => {
    const tokenText = TEXT.slice(0, -2) + ',"token":"00ff00ff00ff00ff"}]';
    const url = (args: object) =>
      `/read/list_folder_rows?${encodeURIComponent(JSON.stringify(args))}`;
    const bytes = (text: string) => [new TextEncoder().encode(text)];
    const answer = (text: string) => serve(bytes(text))(0);

    answer(tokenText);
    const first = vi.fn();
    const held = await listFolder("/C", first);
    expect(held).toEqual(ENTRIES);
    expect(fetch).toHaveBeenLastCalledWith(url({ path: "/C" }), {
      cache: "no-store",
    });

    answer('{"same":true}');
    const again = vi.fn();
    expect(await listFolder("/C", again, held)).toBe(held);
    expect(fetch).toHaveBeenLastCalledWith(
      url({ path: "/C", unless: "00ff00ff00ff00ff" }),
      { cache: "no-store" },
    );
    expect(again).not.toHaveBeenCalled();

    // A changed folder: its new listing, whose own token goes with the next read.
    answer(TEXT.slice(0, -2) + ',"token":"1111111111111111"}]');
    const changed = await listFolder("/C", vi.fn(), held);
    expect(changed).not.toBe(held);
    expect(changed).toEqual(ENTRIES);
    answer('{"same":true}');
    expect(await listFolder("/C", vi.fn(), changed)).toBe(changed);
    expect(fetch).toHaveBeenLastCalledWith(
      url({ path: "/C", unless: "1111111111111111" }),
      { cache: "no-store" },
    );

    // Without a held listing (or one read without a token) nothing is handed back, and "same" is a failure.
    answer('{"same":true}');
    await expect(listFolder("/C", vi.fn(), [...held])).rejects.toThrow();
    expect(fetch).toHaveBeenLastCalledWith(url({ path: "/C" }), {
      cache: "no-store",
    });
  });
});
