// A client's batch of two thousand files in the real window against the office's stand-in: the folder's
// card draws five of the folder's own files in listing order and the rest stay among the rows with the
// batch's badge, where scrolling, the arrow keys and Ctrl+A reach them; a sub-folder's card draws the
// sub-folder's files and says where the others lie; a client whose waiting file lies in a sub-folder shows
// its card in its own folder; after "Envia ara" the card never offers the batch again; and setting the
// computer up again on the same folder tells the office of no change to files nobody touched. Screenshots
// of the card, light and dark.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, test } from "node:test";
import { OFFICE_PORT, launch, screenshot, sleep, waitFor } from "./harness.mjs";
import { startOfficeAndApp } from "./office_device.mjs";
import { clickButton, reloadTo, setUp, waitForScreen, waitForText } from "./page_driver.mjs";

const cleanups = [];
after(async () => {
  for (const cleanup of cleanups.reverse()) await cleanup();
});

const CLIENT = "Forn Sala";
const MANY = 2_000;
const name = (i) => `Rebut ${String(i).padStart(4, "0")}.txt`;

const run = (driver, script, ...args) => driver.executeScript(script, ...args);
const cardNames = (driver) => run(driver, "return [...document.querySelectorAll('.batch-card .row-name')].map((r) => r.textContent)");
const textOf = (driver, selector) => run(driver, "return document.querySelector(arguments[0])?.textContent ?? null", selector);
const cardNotes = (driver) => run(driver, "return [...document.querySelectorAll('.batch-more')].map((n) => n.textContent)");
const rowLabel = (driver, key) =>
  run(driver, "return [...document.querySelectorAll('[data-select-key]')].find((r) => r.dataset.selectKey === arguments[0])?.getAttribute('aria-label') ?? null", key);
const keyOnList = (driver, key, modifiers = {}) =>
  run(
    driver,
    `const list = document.querySelector("[role=listbox]");
     list.focus();
     list.dispatchEvent(new KeyboardEvent("keydown", { key: arguments[0], bubbles: true, cancelable: true, ...arguments[1] }));`,
    key,
    modifiers,
  );

async function openFolder(driver, folderPath) {
  await run(driver, "localStorage.setItem('durnavel-sync.view', arguments[0])", JSON.stringify({ kind: "folder", path: folderPath }));
  await reloadTo(driver, "main");
  await waitForText(driver, ".crumb-current", folderPath.split("/").pop());
}

// Whether the list's row of `key` lies within the list's visible height, not scrolled out of reach.
const rowInView = (driver, key) =>
  run(
    driver,
    `const list = document.querySelector("[role=listbox]").getBoundingClientRect();
     const row = [...document.querySelectorAll("[data-select-key]")].find((r) => r.dataset.selectKey === arguments[0]);
     if (!row) return false;
     const box = row.getBoundingClientRect();
     return box.top >= list.top && box.bottom <= list.bottom;`,
    key,
  );

test("a batch of two thousand files", { timeout: 600_000 }, async () => {
  const { office, home, app: first } = await startOfficeAndApp(cleanups, ["--port", OFFICE_PORT]);
  let app = first;
  const bearer = (await office.signIn()).accessToken.value;
  const batchOfClient = async () =>
    (await office.api("/sync/waiting", { bearer })).json.items.find((b) => b.workspaceId === "ws-forn-sala") ?? null;
  const modifiedEvents = async () =>
    (await office.api("/file-events?page=1&limit=1&action=modified", { bearer })).json.pagination.total;
  try {
    const folder = await setUp(app.driver);
    await waitFor(() => existsSync(path.join(folder, CLIENT)), 90_000, "the office's files");
    mkdirSync(path.join(folder, CLIENT, "Arxiu"));
    writeFileSync(path.join(folder, CLIENT, "Arxiu", "Rebut vell.txt"), "vell\n");
    for (let i = 0; i < MANY; i++) writeFileSync(path.join(folder, CLIENT, name(i)), `rebut ${i}\n`);
    // The seed's file, the sub-folder's and the new ones, all waiting for the client.
    await waitFor(async () => (await batchOfClient())?.files.length === MANY + 2, 240_000, "the office to file every new file");

    // A client whose only waiting file lies in a sub-folder: its own folder shows the card, which says where.
    await openFolder(app.driver, "/Fusteria Puig SL");
    await waitFor(async () => (await cardNotes(app.driver)).length > 0, 30_000, "Fusteria Puig's card");
    assert.deepEqual(await cardNames(app.driver), []);
    assert.deepEqual(await cardNotes(app.driver), ["1 fitxer a «Nòmines»"]);
    assert.ok(await run(app.driver, "return !!document.querySelector('.batch-card .send-now') && !!document.querySelector('.batch-card .batch-pause')"));
    await screenshot(app.driver, "client-card-elsewhere-light");
    // The note leads there.
    await run(app.driver, "document.querySelector('.batch-more-link').click()");
    await waitForText(app.driver, ".crumb-current", "Nòmines");
    await waitFor(async () => (await cardNames(app.driver)).includes("Nòmina octubre.txt"), 30_000, "the waiting file in its folder's card");

    const opened = Date.now();
    await openFolder(app.driver, `/${CLIENT}`);
    await waitFor(async () => (await cardNames(app.driver)).length > 0, 30_000, "the card");
    const openMs = Date.now() - opened;
    // The folder's files of the batch in listing order, five of them; the rest stay among the rows.
    assert.deepEqual(await cardNames(app.driver), ["Balanç de situació.txt", name(0), name(1), name(2), name(3)]);
    assert.deepEqual(await cardNotes(app.driver), ["I 1.996 fitxers més, a la llista de sota", "1 fitxer a «Arxiu»"]);
    assert.ok(await rowInView(app.driver, `/${CLIENT}/Arxiu`), "the sub-folder's row is within reach");
    assert.equal(await rowLabel(app.driver, `/${CLIENT}/${name(4)}`), `${name(4)}, S’enviarà aviat`);
    await screenshot(app.driver, "big-batch-light");
    // The last file is reached by the keys and scrolled into view, with the batch's badge; Ctrl+A takes
    // every file of the batch that the card does not draw.
    await keyOnList(app.driver, "ArrowUp");
    const last = `/${CLIENT}/${name(MANY - 1)}`;
    await waitFor(() => rowInView(app.driver, last), 10_000, "the last file in view");
    assert.equal(await rowLabel(app.driver, last), `${name(MANY - 1)}, S’enviarà aviat`);
    await keyOnList(app.driver, "a", { ctrlKey: true });
    const selected = await textOf(app.driver, ".selection-count");
    assert.ok(Number(selected.split(" ")[0].replaceAll(".", "")) >= MANY - 4, `selected: ${selected}`);
    await screenshot(app.driver, "big-batch-rows-light");
    await keyOnList(app.driver, "Escape");

    // The sub-folder's card draws its own file and says where the others lie.
    await openFolder(app.driver, `/${CLIENT}/Arxiu`);
    await waitFor(async () => (await cardNames(app.driver)).length > 0, 30_000, "the sub-folder's card");
    assert.deepEqual(await cardNames(app.driver), ["Rebut vell.txt"]);
    assert.deepEqual(await cardNotes(app.driver), [`${(MANY + 1).toLocaleString("ca")} fitxers a «${CLIENT}»`]);

    // Set up again on the same folder: the office hears of no change to the files nobody touched.
    const modifiedBefore = await modifiedEvents();
    await run(app.driver, "localStorage.setItem('durnavel-sync.view', arguments[0])", JSON.stringify({ kind: "settings" }));
    await reloadTo(app.driver, "main");
    await clickButton(app.driver, "Reconfigura");
    await waitForText(app.driver, "[role=dialog] h2", "Tornar a configurar aquest ordinador?");
    await run(app.driver, "[...document.querySelectorAll('[role=dialog] button')].find((b) => b.textContent === 'Reconfigura').click()");
    await waitForScreen(app.driver, "setup", 30_000);
    await clickButton(app.driver, "Comença");
    await waitFor(async () => (await textOf(app.driver, ".folder-button-path")) === folder, 10_000, "the same folder");
    await clickButton(app.driver, "Següent");
    await waitForText(app.driver, "h1", "Ja està tot a punt!", 90_000);
    await clickButton(app.driver, "Obre Durnavel Sync");
    await waitForScreen(app.driver, "main");
    // The engines are in step again once a file written now reaches the office.
    writeFileSync(path.join(folder, CLIENT, "Arxiu", "Després.txt"), "després\n");
    await waitFor(async () => (await batchOfClient())?.files.some((f) => f.path.endsWith("/Després.txt")), 240_000, "a new file to reach the office");
    await sleep(10_000);
    assert.equal((await modifiedEvents()) - modifiedBefore, 0, "files reported as modified after setting up again");

    // "Envia ara": once the office has sent the batch, the card never offers to send it again.
    await openFolder(app.driver, `/${CLIENT}`);
    await waitFor(async () => (await cardNames(app.driver)).length > 0, 30_000, "the card");
    await run(
      app.driver,
      `window.__offered = [];
       window.__sent = false;
       const look = () => {
         if (document.querySelector(".message-line")?.textContent === "Avís enviat.") window.__sent = true;
         const send = document.querySelector(".batch-card .send-now");
         if (window.__sent && send && !send.disabled) window.__offered.push(document.querySelector(".batch-status")?.textContent);
       };
       new MutationObserver(look).observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });`,
    );
    await run(app.driver, "document.querySelector('.batch-card .send-now').click()");
    await run(app.driver, "document.querySelector('[role=dialog] .btn-primary').click()");
    await waitForText(app.driver, ".message-line", "Avís enviat.", 60_000);
    await waitFor(async () => (await batchOfClient()) === null, 10_000, "the office to hold no batch");
    await sleep(5_000);
    assert.deepEqual(await run(app.driver, "return window.__offered"), [], "the sent batch offered again");
    assert.equal(await run(app.driver, "return document.querySelector('.batch-card')"), null);
    console.log(`the folder with its card opened in ${openMs} ms`);
  } finally {
    await app.close();
  }

  // The card in the dark: the same home, the batch placed back by the office.
  const files = Array.from({ length: MANY }, (_, i) => ({ fileId: `dark-${i}`, path: `/${CLIENT}/${name(i)}`, addedBy: "Anna Vidal" }));
  const now = Date.now();
  const posted = await office.control("/waiting", {
    method: "POST",
    body: { workspaceId: "ws-forn-sala", startedAt: new Date(now).toISOString(), dueAt: new Date(now + 3_600_000).toISOString(), files },
  });
  assert.equal(posted.status, 204);
  home.env.GTK_THEME = "Adwaita:dark";
  app = await launch({ home });
  try {
    await waitForScreen(app.driver, "main", 60_000);
    await openFolder(app.driver, `/${CLIENT}`);
    await waitFor(async () => (await cardNames(app.driver)).length === 5, 30_000, "the card");
    assert.equal(await textOf(app.driver, ".batch-more"), "I 1.995 fitxers més, a la llista de sota");
    await screenshot(app.driver, "big-batch-dark");
    await keyOnList(app.driver, "ArrowUp");
    await waitFor(() => rowInView(app.driver, `/${CLIENT}/${name(MANY - 1)}`), 10_000, "the last file in view");
    await screenshot(app.driver, "big-batch-rows-dark");
  } finally {
    await app.close();
  }
});
