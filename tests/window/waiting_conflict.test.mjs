// A client folder with a waiting batch in the real window against the office's stand-in, where the engine's
// conflict copy lies beside its file: the card never offers the copy to the client, the copy's row says
// there are two versions, and the footer says there is a problem. A second batch of the folder gets a card of
// its own with its own countdown. Screenshots, light and dark.
import assert from "node:assert/strict";
import { existsSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, test } from "node:test";
import { OFFICE_PORT, launch, screenshot, waitFor } from "./harness.mjs";
import { startOfficeAndApp } from "./office_device.mjs";
import { reloadTo, setUp, waitForScreen, waitForText } from "./page_driver.mjs";

const cleanups = [];
after(async () => {
  for (const cleanup of cleanups.reverse()) await cleanup();
});

const CLIENT = "Forn Sala";
const FILE = "Pressupost.txt";
// As the engine names the version it kept aside when two people changed the file at once.
const COPY = "Pressupost.sync-conflict-20261215-101010-ABCDEFG.txt";
const OTHER = "Balanç de situació.txt";

const run = (driver, script, ...args) => driver.executeScript(script, ...args);
const cards = (driver) =>
  run(
    driver,
    `return [...document.querySelectorAll('.batch-card')].map((c) => ({
       status: c.querySelector('.batch-status')?.textContent,
       names: [...c.querySelectorAll('.row-name')].map((n) => n.textContent),
     }))`,
  );
const rowLabel = (driver, key) =>
  run(driver, "return [...document.querySelectorAll('[data-select-key]')].find((r) => r.dataset.selectKey === arguments[0])?.getAttribute('aria-label') ?? null", key);

async function openClient(driver) {
  await run(driver, "localStorage.setItem('durnavel-sync.view', arguments[0])", JSON.stringify({ kind: "folder", path: `/${CLIENT}` }));
  await reloadTo(driver, "main");
  await waitForText(driver, ".crumb-current", CLIENT);
}

test("a conflict copy in a waiting client folder", { timeout: 600_000 }, async () => {
  const { office, home, app: first } = await startOfficeAndApp(cleanups, ["--port", OFFICE_PORT]);
  let app = first;
  const bearer = (await office.signIn()).accessToken.value;
  const batchOf = async (workspaceId) =>
    (await office.api("/sync/waiting", { bearer })).json.items.find((b) => b.workspaceId === workspaceId) ?? null;
  try {
    const folder = await setUp(app.driver);
    await waitFor(() => existsSync(path.join(folder, CLIENT, OTHER)), 90_000, "the office's files");
    writeFileSync(path.join(folder, CLIENT, FILE), "pressupost d'en Pere\n");
    writeFileSync(path.join(folder, CLIENT, COPY), "pressupost de l'Anna\n");
    // The office files both as new documents for the client.
    await waitFor(
      async () => (await batchOf("ws-forn-sala"))?.files.filter((f) => f.path.startsWith(`/${CLIENT}/Pressupost`)).length === 2,
      240_000,
      "the office to file both",
    );
    // A second batch of the folder, due in ten minutes: its countdown told apart from the first one's hour.
    const other = (await batchOf("ws-forn-sala")).files.find((f) => f.path === `/${CLIENT}/${OTHER}`);
    assert.ok(other, "the seed's file waits");
    const second = { workspaceId: "ws-forn-sala-2", startedAt: new Date().toISOString(), dueAt: new Date(Date.now() + 600_000).toISOString(), files: [other] };
    assert.equal((await office.control("/waiting", { method: "POST", body: second })).status, 204);

    await openClient(app.driver);
    await waitFor(async () => (await cards(app.driver)).length === 2, 60_000, "two cards");
    const [firstCard, secondCard] = await cards(app.driver);
    assert.deepEqual([firstCard.names, secondCard.names], [[FILE], [OTHER]]);
    assert.notEqual(firstCard.status, secondCard.status, "each card its own countdown");
    await waitFor(async () => (await rowLabel(app.driver, `/${CLIENT}/${COPY}`)) === `${COPY}, Hi ha dues versions`, 30_000, "the copy's row");
    await waitForText(app.driver, ".sync-footer-word", "1 fitxer amb problemes", 60_000);
    await screenshot(app.driver, "waiting-conflict-light");
  } finally {
    await app.close();
  }

  // The same in the dark.
  home.env.GTK_THEME = "Adwaita:dark";
  app = await launch({ home });
  try {
    await waitForScreen(app.driver, "main", 60_000);
    await openClient(app.driver);
    await waitFor(async () => (await cards(app.driver)).length === 2, 60_000, "two cards");
    await waitFor(async () => (await rowLabel(app.driver, `/${CLIENT}/${COPY}`)) === `${COPY}, Hi ha dues versions`, 30_000, "the copy's row");
    await screenshot(app.driver, "waiting-conflict-dark");
  } finally {
    await app.close();
  }
});
