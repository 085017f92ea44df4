import { afterEach, expect, it, vi } from "vitest";

const invoke = vi.hoisted(() => vi.fn());
vi.mock("../../../shell/bridge", () => ({
  invoke,
  listen: vi.fn(async () => () => {}),
}));

import { CommandFailure } from "../../../shell/commandFailure";
import { cleanup, click, render, settle } from "../../../testing/render";
import { folderOf, MoveDialog } from "./MoveDialog";

afterEach(() => {
  cleanup();
  invoke.mockReset();
});

const entry = (path: string, isDir: boolean, incoming = false) => ({
  name: path.slice(path.lastIndexOf("/") + 1),
  path,
  isDir,
  incoming,
  size: 0,
  modifiedMs: 0,
  local: { kind: "synced" },
});
const rows = () =>
  [...document.querySelectorAll(".move-row")].map((r) => r.textContent);
const note = () => document.querySelector(".move-note")?.textContent;
const here = () =>
  [...document.querySelectorAll<HTMLButtonElement>("button")].find(
    (b) => b.textContent === "Mou aquí",
  )!;

function open(paths: string[]) {
  const onMove = vi.fn();
  render(
    <MoveDialog
      paths={paths}
      startAt={folderOf(paths[0])}
      rootLabel="EMPRESES"
      busy={false}
      onClose={vi.fn()}
      onMove={onMove}
    />,
  );
  return onMove;
}

it.each([
  ["/Client A/2024/a.pdf", "/Client A/2024"],
  ["/a.pdf", "/"],
  ["a.pdf", "/"],
])("starts the files of %s at %s", (path, folder) => {
  expect(folderOf(path)).toBe(folder);
});

it("lists sub-folders only, never files or incoming items, and never offers the root", async () => {
  invoke.mockResolvedValue([
    entry("/B", true),
    entry("/C", true, true),
    entry("/x.pdf", false),
  ]);
  open(["/x.pdf"]);
  await settle();
  expect(invoke).toHaveBeenCalledWith("list_folder", { path: "/" });
  expect(rows()).toEqual(["B"]);
  expect(note()).toBe("Ja és en aquesta carpeta.");
  expect(here().disabled).toBe(true);
});

it.each([
  [
    ["/x.pdf", "/y.pdf"],
    "Passaran a ser de Client B: rebrà l’avís d’aquests documents.",
  ],
  [["/x.pdf"], "Passarà a ser de Client B: rebrà l’avís d’aquest document."],
])(
  "files from the root moved into a client name that client, and the chosen folder is handed over: %j",
  async (paths, said) => {
    invoke.mockImplementation(async (_n, { path }) =>
      path === "/" ? [entry("/Client B", true)] : [],
    );
    const onMove = open(paths);
    await settle();
    click(document.querySelector(".move-row"));
    await settle();
    expect(note()).toBe(said);
    expect(document.querySelector(".move-box")?.textContent).toBe(
      "No hi ha cap carpeta aquí dins.",
    );
    click(here());
    expect(onMove).toHaveBeenCalledWith("/Client B");
  },
);

it("drops a listing that answers after the dialog has moved on, and shows an empty box on failure", async () => {
  let answerRoot!: (v: unknown) => void;
  invoke.mockImplementation((_n, { path }) =>
    path === "/Client A"
      ? Promise.reject(new CommandFailure("No es troba la carpeta", "notFound"))
      : new Promise((r) => (answerRoot = r)),
  );
  open(["/Client A/2024/a.pdf"]);
  await settle();
  click([...document.querySelectorAll(".move-crumb")][1]);
  await settle();
  answerRoot([entry("/Stale", true)]);
  await settle();
  expect(rows()).toEqual([]);
  expect(document.querySelector(".move-box")?.textContent).toBe(
    "No hi ha cap carpeta aquí dins.",
  );
  expect(note()).toBe("");
  expect(here().disabled).toBe(false);
});
