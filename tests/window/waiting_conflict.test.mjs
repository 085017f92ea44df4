// A client folder with a waiting batch in the real window against the office's stand-in, where the engine's
// conflict copy lies beside its file: the card never offers the copy to the client, the copy's row says
// there are two versions, and the footer says there is a problem. A second batch of the folder gets a card of
// its own with its own countdown. The copy never goes to the client: the page takes it out of its batch at
// the office (asked again after a refusal), "Envia ara" counts the card's documents and
// does not send while the office keeps the copy in the batch, and what the office mails leaves the copy out.
// Screenshots of the cards and of the confirmation, light and dark.
import assert from "node:assert/strict";
import { existsSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, test } from "node:test";
import { OFFICE_PORT, launch, screenshot, waitFor } from "./harness.mjs";
import { startOfficeAndApp } from "./office_device.mjs";
import { reloadTo, setUp, textOf, waitForScreen, waitForText } from "./page_driver.mjs";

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
// Presses the enabled button `label` of the first card.
async function pressInFirstCard(driver, label) {
  const found = await run(
    driver,
    `const button = [...(document.querySelector('.batch-card')?.querySelectorAll('button') ?? [])]
       .find((b) => b.textContent === arguments[0] && !b.disabled);
     if (button) button.click();
     return !!button;`,
    label,
  );
  assert.ok(found, `a button "${label}" in the first card`);
}
const pressInDialog = (driver, label) =>
  run(driver, "[...document.querySelectorAll('.modal-footer button')].find((b) => b.textContent === arguments[0]).click()", label);
const EXCLUDE = "POST /files/notify/pending/exclude";
const SEND_FAILED = "No s’ha pogut enviar ara. Es tornarà a provar sol d’aquí a uns minuts.";
// The confirmation as it counts `n` files.
const confirmationFor = (n) =>
  n === 1
    ? "El client rebrà ara el correu amb el fitxer nou, sense esperar."
    : `El client rebrà ara el correu amb els ${n} fitxers nous, sense esperar.`;

// Opens the send-now confirmation of the first card: it counts the files the card lists.
async function openSendNow(driver, shot) {
  const [first] = await cards(driver);
  await pressInFirstCard(driver, "Envia ara");
  await waitForText(driver, ".modal-title", "Enviar l’avís ara?");
  assert.equal(await textOf(driver, ".confirm-description"), confirmationFor(first.names.length));
  if (shot) await screenshot(driver, shot);
}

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
  const bearer = async () => (await office.signIn()).accessToken.value;
  const batchOf = async (workspaceId) =>
    (await office.api("/sync/waiting", { bearer: await bearer() })).json.items.find((b) => b.workspaceId === workspaceId) ?? null;
  const records = async (paths) =>
    (await office.api("/sync/status", { method: "POST", bearer: await bearer(), body: { paths } })).json.items;
  const exclusionsOf = async (fileId) =>
    (await office.control("/log")).json.filter((e) => e.endpoint === EXCLUDE && e.body?.fileIds?.includes(fileId));
  // The office refuses every exclusion until told otherwise: the copy stays in its batch.
  const refuse = { endpoint: EXCLUDE, status: 500, body: { message: "error", code: "INTERNAL" } };
  assert.equal((await office.control("/failures", { method: "POST", body: refuse })).status, 204);
  let copy;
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
    copy = (await batchOf("ws-forn-sala")).files.find((f) => f.path === `/${CLIENT}/${COPY}`);
    // A second batch of the folder, due in half an hour: its countdown told apart from the first one's hours.
    const other = (await batchOf("ws-forn-sala")).files.find((f) => f.path === `/${CLIENT}/${OTHER}`);
    assert.ok(other, "the seed's file waits");
    const second = { workspaceId: "ws-forn-sala-2", startedAt: new Date().toISOString(), dueAt: new Date(Date.now() + 1_800_000).toISOString(), files: [other] };
    assert.equal((await office.control("/waiting", { method: "POST", body: second })).status, 204);

    await openClient(app.driver);
    await waitFor(async () => (await cards(app.driver)).length === 2, 60_000, "two cards");
    const [firstCard, secondCard] = await cards(app.driver);
    assert.deepEqual([firstCard.names, secondCard.names], [[FILE], [OTHER]]);
    assert.notEqual(firstCard.status, secondCard.status, "each card its own countdown");
    await waitFor(async () => (await rowLabel(app.driver, `/${CLIENT}/${COPY}`)) === `${COPY}, Hi ha dues versions`, 30_000, "the copy's row");
    await waitForText(app.driver, ".sync-footer-word", "1 fitxer amb problemes", 60_000);
    await screenshot(app.driver, "waiting-conflict-light");
    // The page has asked the office to take the copy out of its batch.
    await waitFor(async () => (await exclusionsOf(copy.fileId)).length > 0, 60_000, "the page to exclude the copy");
    await openSendNow(app.driver, "waiting-conflict-send-now-light");
    await pressInDialog(app.driver, "Cancel·la");
  } finally {
    await app.close();
  }

  // The same in the dark; then "Envia ara" while the office keeps the copy in the batch, and after.
  home.env.GTK_THEME = "Adwaita:dark";
  app = await launch({ home });
  try {
    await waitForScreen(app.driver, "main", 60_000);
    await openClient(app.driver);
    await waitFor(async () => (await cards(app.driver)).length === 2, 60_000, "two cards");
    await waitFor(async () => (await rowLabel(app.driver, `/${CLIENT}/${COPY}`)) === `${COPY}, Hi ha dues versions`, 30_000, "the copy's row");
    await screenshot(app.driver, "waiting-conflict-dark");
    await openSendNow(app.driver, "waiting-conflict-send-now-dark");

    // The office refuses to take the copy out: nothing is sent, and the screen says so.
    await pressInDialog(app.driver, "Envia ara");
    await waitForText(app.driver, ".message-line", SEND_FAILED);
    assert.equal((await office.control("/log")).json.some((e) => e.endpoint === "POST /files/notify/pending"), false, "no send asked");
    assert.deepEqual((await batchOf("ws-forn-sala")).files.map((f) => f.path).sort(), [`/${CLIENT}/${COPY}`, `/${CLIENT}/${FILE}`]);
    // The office takes exclusions again: the page's next try takes the copy out on its own.
    assert.equal((await office.control("/failures", { method: "DELETE" })).status, 204);
    await waitFor(async () => !(await batchOf("ws-forn-sala")).files.some((f) => f.fileId === copy.fileId), 90_000, "the copy to leave its batch");
    assert.equal((await records([copy.path]))[copy.path].notification.state, "not_notified");

    // The copy back in the batch just before "Envia ara": the send takes it out first, and mails the document alone.
    const withCopy = { ...(await batchOf("ws-forn-sala")), files: [...(await batchOf("ws-forn-sala")).files, copy] };
    assert.equal((await office.control("/waiting", { method: "POST", body: withCopy })).status, 204);
    await waitFor(async () => (await cards(app.driver))[0]?.names.join() === FILE, 10_000, "the first card");
    await openSendNow(app.driver);
    await pressInDialog(app.driver, "Envia ara");
    await waitForText(app.driver, ".message-line", "Avís enviat.");
    const mailed = await records([`/${CLIENT}/${FILE}`, copy.path]);
    assert.equal(mailed[`/${CLIENT}/${FILE}`].notification.state, "notified");
    assert.ok(mailed[`/${CLIENT}/${FILE}`].emails?.length > 0, "the document was mailed");
    assert.deepEqual(mailed[copy.path].emails ?? [], [], "the copy was not mailed");
    assert.equal(mailed[copy.path].notification.state, "not_notified");
  } finally {
    await app.close();
  }
});
