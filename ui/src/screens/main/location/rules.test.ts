import { describe, expect, it } from "vitest";
import type { SyncOverview } from "../../../sync/overview";
import { placeOf, placeText, startsMove } from "./folderPlace";
import { noticeAfter, savedMeanwhileText } from "./moveNotice";
import { progressBar, progressText } from "./moveProgress";
import { privacyNoteText } from "./privacyNote";

const overview = (over: Partial<SyncOverview>): SyncOverview => ({
  state: "upToDate",
  toDownload: 0,
  toUpload: 0,
  problems: 0,
  currentFile: null,
  folderPath: "/mnt/nou",
  folderId: "F",
  checkedAt: 1,
  stopped: null,
  ...over,
});

describe("the folder's place", () => {
  it.each`
    what                                  | told                              | place
    ${"no overview yet"}                  | ${null}                           | ${null}
    ${"the engine's place"}               | ${overview({})}                   | ${"/mnt/nou"}
    ${"the engine not read"}              | ${overview({ folderPath: null })} | ${null}
    ${"an empty path"}                    | ${overview({ folderPath: "" })}   | ${null}
    ${"another folder than the set-up's"} | ${overview({ folderId: "G" })}    | ${null}
    ${"an overview with no folder"}       | ${overview({ folderId: null })}   | ${null}
  `("$what", ({ told, place }) => {
    expect(placeOf(told, "F")).toBe(place);
  });

  it("a row names the place, or that it is being read", () => {
    expect([placeText("/mnt/nou"), placeText(null)]).toEqual([
      "/mnt/nou",
      "Carregant…",
    ]);
  });

  it.each`
    chosen                       | place                   | starts
    ${null}                      | ${"/home/e/EMPRESES"}   | ${false}
    ${""}                        | ${"/home/e/EMPRESES"}   | ${false}
    ${["/a", "/b"]}              | ${"/home/e/EMPRESES"}   | ${false}
    ${"/home/e/EMPRESES"}        | ${"/home/e/EMPRESES"}   | ${false}
    ${"/home/e/EMPRESES/"}       | ${"/home/e/EMPRESES"}   | ${false}
    ${"/home/e/EMPRESES"}        | ${"/home/e/EMPRESES//"} | ${false}
    ${"/mnt/nou"}                | ${null}                 | ${false}
    ${"/mnt/nou"}                | ${"/home/e/EMPRESES"}   | ${true}
    ${"/home/e/EMPRESES"}        | ${"/mnt/nou"}           | ${true}
    ${"/home/e/EMPRESES 2"}      | ${"/home/e/EMPRESES"}   | ${true}
    ${"/home/e/EMPRESES/Client"} | ${"/home/e/EMPRESES"}   | ${true}
  `(
    "$chosen chosen at $place starts a move: $starts",
    ({ chosen, place, starts }) => {
      expect(startsMove(chosen, place)).toBe(starts);
    },
  );
});

describe("the notice", () => {
  const CARRIED_2 =
    "Fitxers desats mentre es movia la carpeta, i portats també a la nova ubicació: 2.";
  const KEPT_1200_AT_OLD =
    "Fitxers desats mentre es movia la carpeta que no s’han pogut portar a la nova ubicació, perquè ja hi tenia un fitxer amb el mateix nom: 1.200. Continuen a /mnt/vella.";
  it.each`
    what                     | answer                                     | text
    ${"nothing saved"}       | ${null}                                    | ${""}
    ${"none of either"}      | ${{ savedMeanwhile: 0, keptBehind: 0 }}    | ${""}
    ${"carried"}             | ${{ savedMeanwhile: 2 }}                   | ${CARRIED_2}
    ${"kept at the old one"} | ${{ keptBehind: 1200 }}                    | ${KEPT_1200_AT_OLD}
    ${"both"}                | ${{ savedMeanwhile: 2, keptBehind: 1200 }} | ${CARRIED_2 + " " + KEPT_1200_AT_OLD}
  `("files saved meanwhile, $what", ({ answer, text }) => {
    expect(savedMeanwhileText(answer, "/mnt/vella")).toBe(text);
  });

  it.each`
    what                           | outcome                                                                | text
    ${"a move with nothing saved"} | ${{ kind: "moved", answer: null, from: "/mnt/vella" }}                 | ${null}
    ${"a move that kept files"}    | ${{ kind: "moved", answer: { keptBehind: 1200 }, from: "/mnt/vella" }} | ${KEPT_1200_AT_OLD}
    ${"a stopped move"}            | ${{ kind: "stopped", text: "Una part és a /a i l’altra a /b." }}       | ${"Una part és a /a i l’altra a /b."}
    ${"closed"}                    | ${{ kind: "closed" }}                                                  | ${null}
  `("after $what", ({ outcome, text }) => {
    expect(noticeAfter(outcome)).toBe(text);
  });
});

describe("the change's progress", () => {
  it.each`
    progress                                                                   | text                                             | bar
    ${undefined}                                                               | ${null}                                          | ${null}
    ${{ phase: "comparing", done: 0, total: 0 }}                               | ${null}                                          | ${null}
    ${{ phase: "comparing", done: 0, total: 250_000, bytesTotal: 9 }}          | ${"S’estan comparant els fitxers: 0 de 250.000"} | ${null}
    ${{ phase: "moving", done: 1200, total: 3400 }}                            | ${"S’estan movent els fitxers: 1.200 de 3.400"}  | ${null}
    ${{ done: 1, total: 2 }}                                                   | ${"S’estan movent els fitxers: 1 de 2"}          | ${null}
    ${{ phase: "moving", done: 0, total: 1, bytesDone: 100, bytesTotal: 400 }} | ${"S’estan movent els fitxers: 0 de 1"}          | ${{ max: 400, value: 100 }}
    ${{ phase: "moving", done: 0, total: 1, bytesTotal: 400 }}                 | ${"S’estan movent els fitxers: 0 de 1"}          | ${{ max: 400, value: 0 }}
  `("$progress", ({ progress, text, bar }) => {
    expect(progressText(progress)).toBe(text);
    expect(progressBar(progress)).toEqual(bar);
  });
});

it.each`
  privacy        | note
  ${"private"}   | ${null}
  ${"closable"}  | ${"Altres usuaris d’aquest ordinador poden obrir la carpeta triada. En continuar, només hi podràs entrar tu."}
  ${"staysOpen"} | ${"Altres usuaris d’aquest ordinador poden obrir la carpeta triada i Durnavel Sync no la pot tancar: hi podran veure els documents de les empreses. Si vols que només hi entris tu, tria’n una altra."}
`("the privacy note of a $privacy place", ({ privacy, note }) => {
  expect(privacyNoteText(privacy)).toBe(note);
});
