// What a person meets on the main screen, against the office stand-in: every text of the sidebar's footer
// whole at the default window size; names with numbers in the order people read them, in the sidebar and
// among a folder's rows; the selection bar clear of the last row of a list scrolled to its end; the move
// dialog's note for one file; the waiting cards with their send-now buttons. Screenshots of each.
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, test } from "node:test";
import { createRequire } from "node:module";
import { fileURLToPath } from "node:url";
import { launch, makeHome, removeHomeAndEngines, screenshot, sleep, waitFor } from "./harness.mjs";
import { enterMainWithOffice, press, startStandIn, textOf, waitForText } from "./screen.mjs";

const uiPackage = path.join(path.dirname(fileURLToPath(import.meta.url)), "..", "..", "ui", "package.json");
const { Origin } = createRequire(uiPackage)("selenium-webdriver");

const cleanups = [];
after(async () => {
  for (const cleanup of cleanups.reverse()) await cleanup();
});

const CLIENT = "Taller Mas";
const FILES = 40;

const overview = (over) => ({
  state: "upToDate",
  toDownload: 0,
  toUpload: 0,
  problems: 0,
  currentFile: null,
  folderPath: "/x",
  folderId: "f",
  checkedAt: Date.now(),
  stopped: null,
  ...over,
});

// Each footer state with its longest word and hint.
const FOOTERS = [
  ["problems", overview({ state: "problems", problems: 1 }), "1 fitxer amb problemes"],
  ["problems-many", overview({ state: "problems", problems: 123456 }), "123.456 fitxers amb problemes"],
  ["offline", overview({ state: "offline" }), "Sense connexió"],
  ["paused", overview({ state: "paused" }), "En pausa"],
  ["not-set-up", overview({ state: "notSetUp" }), "Pendent de configurar"],
  ["syncing", overview({ state: "syncing", toDownload: 123455, toUpload: 1 }), "Sincronitzant"],
  ["checked", overview({ state: "upToDate", checkedAt: Date.now() - 99 * 60_000 }), "Tot al dia"],
  ...["ignores", "folderMissing", "markerMissing", "diskFull", "other"].map((stopped) => [
    `stopped-${stopped}`,
    overview({ state: "problems", problems: 1, stopped }),
    "Carpeta aturada",
  ]),
  ["stopped-folderReplaced", overview({ state: "problems", problems: 1, stopped: "folderReplaced", missing: 123456 }), "Carpeta aturada"],
];

// Shows `sent` in the footer, as the native side's event would, and answers what was cut: each text of the
// footer whose box is narrower or lower than its content, or that runs past the sidebar. The native side's
// own overview, pushed at each change and at least every 45 s, may come in between: then it answers null and the caller tries again.
const footerCut = (driver, sent, word) =>
  driver.executeAsyncScript(
    `const [sent, word, done] = arguments;
     window.dispatchEvent(new CustomEvent("durnavel:event", { detail: { event: "sync:overview", payload: sent } }));
     requestAnimationFrame(() => requestAnimationFrame(() => {
       const footer = document.querySelector(".sync-footer");
       if (footer.querySelector(".sync-footer-word").textContent !== word) return done(null);
       const edge = document.querySelector(".sidebar").getBoundingClientRect().right;
       const texts = [...footer.querySelectorAll(".sync-footer-word span, .sync-footer-line, .sync-footer-retry")];
       done(texts
         .filter((t) => t.scrollWidth > t.clientWidth || t.scrollHeight > t.clientHeight
           || t.getBoundingClientRect().right > edge)
         .map((t) => t.textContent));
     }));`,
    sent,
    word,
  );

export function whatPeopleMeet(scheme) {
  // Each part a subtest of its own, so that one that fails leaves the next to run.
  test(`what a person meets on the main screen (${scheme})`, { timeout: 300_000 }, async (t) => {
    const { office } = await startStandIn(cleanups);
    const home = makeHome();
    if (scheme === "dark") home.env.GTK_THEME = "Adwaita:dark";
    cleanups.push(() => removeHomeAndEngines(home));
    const app = await launch({ home });
    cleanups.push(() => app.close());
    const { driver } = app;
    const shot = async (name) => {
      await sleep(250);
      return screenshot(driver, `people-meet-${name}-${scheme}`);
    };
    const run = (script, ...args) => driver.executeScript(script, ...args);

    const { folder } = await enterMainWithOffice(driver, home, office);

    await t.test("the send-now buttons of the demo office's waiting cards are drawn in one tone", async () => {
      await waitFor(async () => (await run("return document.querySelectorAll('.batch-card .send-now').length")) > 0, 30_000, "a card");
      await shot("cards");
      // The button's face is its own background alone: what tells the time left is a strip at its foot.
      const faces = await run(
        `return [...document.querySelectorAll(".send-now")].map((b) => {
           const fill = b.querySelector(".send-now-fill").getBoundingClientRect();
           return Math.round(b.getBoundingClientRect().bottom - fill.top);
         })`,
      );
      for (const covered of faces) assert.ok(covered <= 3, `the fill covers ${covered}px of the button's height`);
    });

    await t.test("every footer text shows whole at the default window size", async () => {
      for (const [name, sent, word] of FOOTERS) {
        let cut = null;
        await waitFor(async () => (cut = await footerCut(driver, sent, word)) !== null, 30_000, `the footer to show ${name}`);
        assert.deepEqual(cut, [], `${name}: texts cut`);
        if (["problems", "problems-many", "offline", "stopped-markerMissing", "stopped-folderReplaced"].includes(name)) await shot(`footer-${name}`);
      }
    });

    await t.test("numbers in names are read by their value", async () => {
      for (const client of ["Obra-10", "Obra-2"]) mkdirSync(path.join(folder, client));
      const shelf = path.join(folder, CLIENT, "Factures");
      mkdirSync(shelf);
      for (let i = 1; i <= FILES; i++) writeFileSync(path.join(shelf, `Factura ${i}.pdf`), `${i}\n`);
      const clients = () => run("return [...document.querySelectorAll('.sidebar-clients .nav-item-label')].map((l) => l.textContent)");
      await run("location.reload()");
      await waitFor(async () => (await clients()).includes("Obra-10"), 30_000, "the new clients");
      const listed = await clients();
      assert.ok(listed.indexOf("Obra-2") < listed.indexOf("Obra-10"), `clients in order: ${listed}`);

      await run("localStorage.setItem('durnavel-sync.view', arguments[0]); location.reload()", JSON.stringify({ kind: "folder", path: `/${CLIENT}/Factures` }));
      // The files just made arrive: the first few stand in the waiting card, the rest among the rows; each
      // of the two in the order of their numbers.
      const numbers = (selector) =>
        run(
          `return [...document.querySelectorAll(arguments[0])]
             .sort((a, b) => a.getBoundingClientRect().top - b.getBoundingClientRect().top)
             .map((r) => Number(r.textContent.match(/\\d+/)[0]))`,
          selector,
        );
      await waitFor(async () => (await numbers(".folder-list [data-select-key] .row-name")).length >= 12, 30_000, "the folder's rows");
      for (const selector of [".batch-card .row-name", ".folder-list [data-select-key] .row-name"]) {
        const shown = await numbers(selector);
        assert.deepEqual(shown, [...shown].sort((a, b) => a - b), `${selector} in order`);
      }
      await shot("numbers");
    });

    await t.test("the last row, selected once the list is scrolled to its end, stays clear of the selection bar", async () => {
      await run("const list = document.querySelector('.folder-list'); list.scrollTop = list.scrollHeight");
      const last = `/${CLIENT}/Factures/Factura ${FILES}.pdf`;
      const lastRow = `[...document.querySelectorAll("[data-select-key]")].find((r) => r.dataset.selectKey === ${JSON.stringify(last)})`;
      await waitFor(() => run(`return !!${lastRow}`), 10_000, "the last row drawn");
      const at = await run(`const r = ${lastRow}.getBoundingClientRect(); return { x: Math.round(r.left + r.width / 3), y: Math.round(r.top + r.height / 2) }`);
      await driver.actions().move({ x: at.x, y: at.y, origin: Origin.VIEWPORT }).click().perform();
      await waitForText(driver, ".selection-count", "1 fitxer seleccionat");
      await sleep(250);
      const [rowBottom, barTop] = await run(`return [${lastRow}.getBoundingClientRect().bottom, document.querySelector(".selection-bar").getBoundingClientRect().top]`);
      await shot("selection-at-end");
      assert.ok(rowBottom <= barTop, `the last row (bottom ${rowBottom}) clear of the bar (top ${barTop})`);
    });

    await t.test("one file's move note speaks of one file", async () => {
      await press(driver, "Mou a…", ".selection-bar");
      await waitForText(driver, ".move-note", "Ja és en aquesta carpeta.");
      await shot("move-one");
    });
  });
}
