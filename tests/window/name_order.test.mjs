// One order of names on one screen, in the real window with the real engine: the client folders in the
// sidebar (sorted by the page) and in the folder view of the companies folder (sorted by the program)
// stand in the order of the shared table, accented capitals, numbers and names equal but for case alike.
// Screenshots in light and dark.
import assert from "node:assert/strict";
import { mkdirSync, readFileSync } from "node:fs";
import path from "node:path";
import { after, test } from "node:test";
import { fileURLToPath } from "node:url";
import { invokeFromPage, launch, makeHome, screenshot, sleep, waitFor } from "./harness.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const table = JSON.parse(readFileSync(path.join(here, "..", "..", "ui", "src", "testing", "nameOrder.json"), "utf8"));

// As many clients as one screen of rows shows, so that every row is drawn.
const CLIENTS = ["Zeta SL", "Àngels Puig", "Angels Puig", "Ètica SA", "Client 2", "Client 10", "Client 02", "Éric", "eric", "Ñ", "N", "ç"];
const expected = table.order.filter((name) => CLIENTS.includes(name));

const TOKENS = JSON.stringify({
  accessToken: { token: "a", expiration: "2030-01-01T00:00:00Z" },
  refreshToken: { token: "r", expiration: "2030-02-01T00:00:00Z" },
});

const cleanups = [];
after(async () => {
  for (const cleanup of cleanups.reverse()) await cleanup();
});

const run = (driver, script, ...args) => driver.executeScript(script, ...args);
const texts = (driver, selector) =>
  run(driver, "return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent)", selector);

async function call(driver, name, args) {
  const answer = await invokeFromPage(driver, name, args);
  assert.equal(answer.ok, true, `${name}: ${JSON.stringify(answer.value)}`);
  return answer.value;
}

for (const scheme of ["light", "dark"]) {
  test(`the sidebar and the folder view list the clients in one order (${scheme})`, { timeout: 120_000 }, async () => {
    assert.equal(expected.length, CLIENTS.length);
    const home = makeHome();
    if (scheme === "dark") home.env.GTK_THEME = "Adwaita:dark";
    cleanups.push(() => home.remove());
    const app = await launch({ home });
    const { driver } = app;
    try {
      const folder = path.join(home.root, "EMPRESES");
      // Made from the table's end, so that the directory does not hand them over in its order.
      for (const name of [...CLIENTS].reverse()) mkdirSync(path.join(folder, name), { recursive: true });
      await call(driver, "tokens_save", { json: TOKENS });
      await call(driver, "st_ensure_running");
      const myId = await call(driver, "st_my_id");
      await call(driver, "st_upsert_folder", { folderId: "empreses", label: "EMPRESES", path: folder, serverDeviceId: myId });
      const record = { folderId: "empreses", folderLabel: "EMPRESES", serverDeviceId: myId, path: folder, deviceName: "portatil" };
      await run(driver, "localStorage.setItem('durnavel-sync.setup', arguments[0])", JSON.stringify(record));
      await run(driver, "localStorage.setItem('durnavel-sync.view', arguments[0])", JSON.stringify({ kind: "folder", path: "/" }));
      await run(driver, "location.reload()");

      const sidebar = () => texts(driver, ".sidebar-clients .nav-item-label");
      const rows = () => texts(driver, ".file-row .row-name");
      await waitFor(async () => (await sidebar()).length === CLIENTS.length, 20_000, "the sidebar's clients");
      await waitFor(async () => (await rows()).length === CLIENTS.length, 20_000, "the folder view's rows");
      assert.deepEqual(await sidebar(), expected);
      assert.deepEqual(await rows(), expected);
      await sleep(250);
      await screenshot(driver, `name-order-${scheme}`);
    } finally {
      await app.close();
    }
  });
}
