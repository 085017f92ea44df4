// Pulsing badges run only while they can be seen: in the real window, an activity list with more files about
// to be sent than the view holds pulses on the rows in view and stands still on the rows scrolled out of
// it, and the other way round once the view is scrolled.
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import path from "node:path";
import { after, test } from "node:test";
import { OFFICE_PORT, screenshot, sleep, waitFor } from "./harness.mjs";
import { startOfficeAndApp } from "./office_device.mjs";
import { reloadTo, setUp } from "./page_driver.mjs";

const cleanups = [];
after(async () => {
  for (const cleanup of cleanups.reverse()) await cleanup();
});

const CLIENT = "Taller Mas";
const FILES = 40;

test("a pulsing badge out of view stands still, and pulses again once scrolled into view", { timeout: 300_000 }, async () => {
  const { app, office } = await startOfficeAndApp(cleanups, ["--port", OFFICE_PORT]);
  const { driver } = app;
  const run = (script, ...args) => driver.executeScript(script, ...args);
  // For each pulsing badge of the list, in order: whether it is within the scrolled view, its opacity as
  // the engine computes it, and whether it is marked out of view.
  const look = () =>
    run(`
      const list = document.querySelector(".activity-list").getBoundingClientRect();
      return [...document.querySelectorAll(".activity-list .day-group .status-badge-pulse")].map((b) => {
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
    // Files of the client the office has just filed, whose notice it is still preparing: each shows as
    // about to be sent for its first two minutes.
    const now = new Date().toISOString();
    const paths = Array.from({ length: FILES }, (_, i) => `/${CLIENT}/Arribada ${String(i).padStart(2, "0")}.txt`);
    const records = Object.fromEntries(
      paths.map((p, i) => [p, { fileId: `file-motion-${i}`, workspaceId: "ws-taller-mas", addedAt: now, notification: { state: "preparing" } }]),
    );
    assert.equal((await office.control("/files", { method: "POST", body: records })).status, 204);
    const events = paths.map((p, i) => ({
      action: "added",
      fileId: `file-motion-${i}`,
      filePath: p,
      fileName: p.split("/").pop(),
      workspaceId: "ws-taller-mas",
      actorName: "Anna Vidal",
      createdAt: now,
    }));
    assert.equal((await office.control("/file-events", { method: "POST", body: events })).status, 204);
    await run("localStorage.setItem('durnavel-sync.view', arguments[0])", JSON.stringify({ kind: "recents" }));
    await reloadTo(driver, "main");
    let seen = 0;
    await waitFor(async () => (seen = (await look()).length) === FILES, 60_000, "every file about to be sent pulsing in the list").catch((error) => assert.fail(`${error.message}: ${seen} badges`));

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

    await run("const list = document.querySelector('.activity-list'); list.scrollTop = list.scrollHeight");
    const bottom = await settled("after scrolling, the badges now in view running and the others still");
    assert.ok(!bottom[0].inView && bottom.at(-1).inView, "scrolled to the last rows");
  } finally {
    await app.close();
  }
});
