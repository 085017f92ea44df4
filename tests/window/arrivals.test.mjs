// Files that land in a folder, in the real window against the office's stand-in: in a client's folder a
// file about to join the client's notice shows in the folder's waiting card, and leaves it for the rows once
// its 90 s are over though the listing and the service's answers stay the same; in a folder the office has
// no client for, nothing is about to be sent, so no card and no "scheduled" badge ever shows, also when the
// folder is opened again.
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

// A top-level folder the office has no workspace for: its files get a record without one.
const NO_CLIENT = "Client Nou";
// A client of the demo office with no batch waiting.
const CLIENT = "Taller Mas";

// Notes in the page whether the folder view ever drew a waiting card or a row saying "S’enviarà aviat",
// however briefly.
const WATCH_CARDS = `
  window.__sendPromised = [];
  const look = () => {
    if (document.querySelector("[data-view=folder] .batch-card")) window.__sendPromised.push("card");
    for (const row of document.querySelectorAll("[data-view=folder] .file-row"))
      if ((row.getAttribute("aria-label") ?? "").endsWith("S’enviarà aviat")) window.__sendPromised.push(row.getAttribute("aria-label"));
  };
  new MutationObserver(look).observe(document.body, { subtree: true, childList: true, attributes: true });
  look();`;

test("files that land in client folders and in a folder of no client", { timeout: 420_000 }, async () => {
  const { office, app } = await startOfficeAndApp(cleanups, ["--port", OFFICE_PORT]);
  const { driver } = app;
  const run = (script, ...args) => driver.executeScript(script, ...args);
  const cardRows = () => run("return [...document.querySelectorAll('.batch-card .file-row')].map((r) => r.getAttribute('aria-label'))");
  const rows = () => run("return [...document.querySelectorAll('.rows-block .file-row')].map((r) => r.getAttribute('aria-label'))");
  const open = async (folderPath) => {
    await run("localStorage.setItem('durnavel-sync.view', arguments[0])", JSON.stringify({ kind: "folder", path: folderPath }));
    await reloadTo(driver, "main");
    await waitForText(driver, ".crumb-current", folderPath.split("/").pop());
  };
  const clickSidebar = (label) =>
    run("[...document.querySelectorAll('nav button, aside button')].find((b) => b.textContent.includes(arguments[0])).click()", label);
  try {
    const folder = await setUp(driver);
    await waitFor(() => existsSync(path.join(folder, "Forn Sala")), 90_000, "the office's files");

    // A folder of no client: a new file goes straight to the rows, marked "Sense client".
    mkdirSync(path.join(folder, NO_CLIENT));
    writeFileSync(path.join(folder, NO_CLIENT, "Primer.txt"), "primer\n");
    await open(`/${NO_CLIENT}`);
    await run(WATCH_CARDS);
    await waitFor(async () => (await rows()).includes("Primer.txt, Sense client"), 150_000, "the first file settled among the rows");
    writeFileSync(path.join(folder, NO_CLIENT, "Alta.txt"), "alta\n");
    await waitFor(async () => (await rows()).includes("Alta.txt, Sense client"), 60_000, "the new file among the rows");
    // Opened again from the sidebar, within its files' first 90 s: the rows stay where they are.
    await clickSidebar("Activitat");
    await waitFor(async () => (await run("return document.querySelector('[data-view=recents]') !== null")), 10_000, "the activity view");
    await clickSidebar(NO_CLIENT);
    await waitForText(driver, ".crumb-current", NO_CLIENT);
    await waitFor(async () => (await rows()).includes("Alta.txt, Sense client"), 20_000, "the rows again");
    await sleep(4_000);
    assert.deepEqual(await run("return window.__sendPromised"), [], "nothing of a folder of no client is about to be sent");

    // A client's folder: a file the office filed under the client without a notice yet arrives for 90 s.
    const alta = `/${CLIENT}/Alta.txt`;
    const filed = await office.control("/files", {
      method: "POST",
      body: { [alta]: { workspaceId: "ws-taller-mas", addedAt: new Date().toISOString(), addedBy: "Anna Vidal" } },
    });
    assert.equal(filed.status, 204);
    const addedAt = Date.now();
    await open(`/${CLIENT}`);
    writeFileSync(path.join(folder, CLIENT, "Alta.txt"), "alta\n");
    await waitFor(async () => (await cardRows()).some((r) => r.startsWith("Alta.txt, ")), 40_000, "the new file in the card");
    assert.equal(await run("return document.querySelector('.batch-status').textContent"), "Preparant l’enviament…");
    assert.ok(!(await rows()).some((r) => r.startsWith("Alta.txt")), "not among the rows too");
    await sleep(300);
    await screenshot(driver, "arrivals-preparing-light");

    await waitFor(async () => (await run("return document.querySelector('.batch-card') === null")), 120_000, "the card to go");
    assert.ok(Date.now() - addedAt > 85_000, "the card stayed for the file's 90 s");
    await waitFor(async () => (await rows()).some((r) => r.startsWith("Alta.txt")), 10_000, "the file among the rows");
  } finally {
    await app.close();
  }
});
