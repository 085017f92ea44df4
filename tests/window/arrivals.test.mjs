// A file that lands in a client folder shows in the folder's waiting card while it arrives, and leaves it
// for the rows once its 90 s are over, though the listing and the service's answers stay the same.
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

// A client folder the office has no workspace for: its files get a record without a notice.
const CLIENT = "Client Nou";

test("an arriving file leaves the waiting card when its 90 s are over", { timeout: 300_000 }, async () => {
  const { app } = await startOfficeAndApp(cleanups, ["--port", OFFICE_PORT]);
  const { driver } = app;
  const run = (script, ...args) => driver.executeScript(script, ...args);
  const cardRows = () => run("return [...document.querySelectorAll('.batch-card .file-row')].map((r) => r.getAttribute('aria-label'))");
  const rows = () => run("return [...document.querySelectorAll('.rows-block .file-row')].map((r) => r.getAttribute('aria-label'))");
  try {
    const folder = await setUp(driver);
    await waitFor(() => existsSync(path.join(folder, "Forn Sala")), 90_000, "the office's files");
    mkdirSync(path.join(folder, CLIENT));
    writeFileSync(path.join(folder, CLIENT, "Primer.txt"), "primer\n");
    await run("localStorage.setItem('durnavel-sync.view', arguments[0])", JSON.stringify({ kind: "folder", path: `/${CLIENT}` }));
    await reloadTo(driver, "main");
    await waitForText(driver, ".crumb-current", CLIENT);
    await waitFor(async () => (await rows()).includes("Primer.txt, Sense client"), 150_000, "the first file settled among the rows");

    writeFileSync(path.join(folder, CLIENT, "Alta.txt"), "alta\n");
    await waitFor(async () => (await cardRows()).some((r) => r.startsWith("Alta.txt, ")), 40_000, "the new file in the card");
    const shown = Date.now();
    assert.equal(await run("return document.querySelector('.batch-status').textContent"), "Preparant l’enviament…");
    assert.ok(!(await rows()).some((r) => r.startsWith("Alta.txt")), "not among the rows too");
    await sleep(300);
    await screenshot(driver, "arrivals-preparing-light");

    await waitFor(async () => (await run("return document.querySelector('.batch-card') === null")), 120_000, "the card to go");
    assert.ok(Date.now() - shown > 60_000, "the card stayed for the file's 90 s");
    await waitFor(async () => (await rows()).includes("Alta.txt, Sense client"), 10_000, "the file among the rows");
  } finally {
    await app.close();
  }
});
