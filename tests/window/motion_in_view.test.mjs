// Pulsing badges run only while they can be seen: in the real window, a waiting card with more arriving files
// than the view holds pulses on the rows in view and stands still on the rows scrolled out of it, and the
// other way round once the view is scrolled.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, test } from "node:test";
import { OFFICE_PORT, screenshot, sleep, waitFor } from "./harness.mjs";
import { startOfficeAndApp } from "./office_device.mjs";
import { reloadTo, setUp, waitForText } from "./page_driver.mjs";

const cleanups = [];
after(async () => {
  for (const cleanup of cleanups.reverse()) await cleanup();
});

const CLIENT = "Client Nou";
const FILES = 40;

test("a pulsing badge out of view stands still, and pulses again once scrolled into view", { timeout: 300_000 }, async () => {
  const { app } = await startOfficeAndApp(cleanups, ["--port", OFFICE_PORT]);
  const { driver } = app;
  const run = (script, ...args) => driver.executeScript(script, ...args);
  // For each pulsing badge of the card, in order: whether it is within the scrolled view, its opacity as
  // the engine computes it, and whether it is marked out of view.
  const look = () =>
    run(`
      const list = document.querySelector(".folder-list").getBoundingClientRect();
      return [...document.querySelectorAll(".batch-card .status-badge-pulse")].map((b) => {
        const r = b.getBoundingClientRect();
        return {
          inView: r.bottom > list.top && r.top < list.bottom,
          opacity: getComputedStyle(b).opacity,
          marked: b.hasAttribute("data-off-view"),
        };
      });`);
  // The same over a whole pulse (1.6 s): a badge runs when its opacity took more than one value meanwhile.
  const badges = async () => {
    const looks = [];
    for (let i = 0; i < 9; i++) {
      if (i) await sleep(200);
      looks.push(await look());
    }
    return looks[0].map((first, i) => {
      const seen = looks.map((l) => l[i]);
      const same = seen.every((b) => b && b.inView === first.inView && b.marked === first.marked);
      return { ...first, steady: same, running: new Set(seen.map((b) => b?.opacity)).size > 1 };
    });
  };
  try {
    const folder = await setUp(driver);
    await waitFor(() => existsSync(path.join(folder, "Forn Sala")), 90_000, "the office's files");
    await run("localStorage.setItem('durnavel-sync.view', arguments[0])", JSON.stringify({ kind: "folder", path: `/${CLIENT}` }));
    mkdirSync(path.join(folder, CLIENT));
    for (let i = 0; i < FILES; i++) writeFileSync(path.join(folder, CLIENT, `Arribada ${String(i).padStart(2, "0")}.txt`), `${i}\n`);
    await reloadTo(driver, "main");
    await waitForText(driver, ".crumb-current", CLIENT);
    await waitFor(async () => (await look()).length === FILES, 60_000, "every arriving file pulsing in the card");

    const settled = async (what) => {
      let last = [];
      await waitFor(
        async () => {
          last = await badges();
          return last.every((b) => b.steady && b.running === b.inView && b.marked === !b.inView);
        },
        20_000,
        what,
      ).catch((error) => assert.fail(`${error.message}: ${JSON.stringify(last)}`));
      return last;
    };
    const top = await settled("the badges in view running and the others still");
    assert.ok(top[0].inView && !top.at(-1).inView, "the first rows in view, the last ones below it");
    await screenshot(driver, "motion-in-view-top");

    await run("const list = document.querySelector('.folder-list'); list.scrollTop = list.scrollHeight");
    const bottom = await settled("after scrolling, the badges now in view running and the others still");
    assert.ok(!bottom[0].inView && bottom.at(-1).inView, "scrolled to the last rows");
  } finally {
    await app.close();
  }
});
