// A very long location in the location change, in light and dark: the confirmation wraps the new path inside
// the dialog, at any character, without widening it, and lets the user select it; the message of a move
// refused for a name the new place holds with other content wraps inside its own box, and once the user
// gives up the change the folder syncs again, as before it.
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { afterEach, test } from "node:test";
import { OFFICE_PORT, invokeFromPage, screenshot, sleep, waitFor, xWindowState } from "./harness.mjs";
import { commandCaller, startOfficeAndApp } from "./office_device.mjs";
import { clickIn, setUp, waitForText } from "./page_driver.mjs";

// Each test's stand-in listens on the port the page was built for: it ends with its test.
const cleanups = [];
afterEach(async () => {
  for (const cleanup of cleanups.splice(0).reverse()) await cleanup();
});

const run = (driver, script, ...args) => driver.executeScript(script, ...args);

// The boxes of an element's text, line by line, and of the box it must stay in, in the window's pixels, and whether that
// box scrolls sideways.
const boxes = (driver, selector, within) =>
  run(
    driver,
    `const el = document.querySelector(arguments[0]);
     const box = el.closest(arguments[1]);
     const plain = (r) => ({ left: r.left, right: r.right, width: r.width });
     const text = document.createRange();
     text.selectNodeContents(el);
     const lines = [...text.getClientRects()].filter((r) => r.width > 0).map(plain);
     return { lines, box: plain(box.getBoundingClientRect()),
              sideways: box.scrollWidth > box.clientWidth, window: innerWidth };`,
    selector,
    within,
  );

// Every line of the element lies within the box (half a pixel for rounding), and it broke into several.
function assertWrapsInside({ lines, box, sideways }, what) {
  assert.ok(lines.length > 1, `${what} on ${lines.length} line(s)`);
  for (const line of lines)
    assert.ok(line.left >= box.left - 0.5 && line.right <= box.right + 0.5, `${what}: line ${JSON.stringify(line)} out of ${JSON.stringify(box)}`);
  assert.equal(sideways, false, `${what}: its box scrolls sideways`);
}

// The text the user gets selecting the whole element, to copy it (none where it cannot be selected).
const selectable = (driver, selector) =>
  run(
    driver,
    `const selection = getSelection();
     selection.selectAllChildren(document.querySelector(arguments[0]));
     const text = selection.toString();
     selection.removeAllRanges();
     return text;`,
    selector,
  );

// A long location as an office has them, with a part no space splits.
const LONG = [
  "Documents",
  "Oficina",
  "Clients actius 2026",
  "Carpeta compartida amb un nom molt llarg de veritat",
  "Expedients_i_declaracions_trimestrals_de_tots_els_clients_de_la_gestoria_2026",
];
const LONG_NAME =
  "Declaracio_trimestral_de_l_IVA_model_303_del_quart_trimestre_del_2026_definitiva_revisada_per_la_gestoria_i_signada_pel_client.pdf";

for (const scheme of ["light", "dark"]) {
  test(`a very long new location stays inside its dialog and its message (${scheme})`, { timeout: 240_000 }, async () => {
    const env = scheme === "dark" ? { GTK_THEME: "Adwaita:dark" } : {};
    const { home, app } = await startOfficeAndApp(cleanups, ["--port", OFFICE_PORT], env);
    const { driver } = app;
    try {
      const folder = await setUp(driver);
      // A name the new place holds with other content: the move is refused with it, before anything moves.
      writeFileSync(path.join(folder, LONG_NAME), "la declaració\n");
      const place = path.join(home.root, ...LONG);
      mkdirSync(place, { recursive: true, mode: 0o755 });
      writeFileSync(path.join(place, LONG_NAME), "una altra declaració\n");

      await run(driver, "[...document.querySelectorAll('.nav-item')].find((b) => b.textContent.includes('Configuració')).click()");
      await clickIn(driver, "[data-view=settings]", "Opcions avançades");
      await clickIn(driver, ".settings-advanced", "Canvia");
      await waitFor(() => xWindowState("Tria la nova ubicació de la carpeta").exists, 10_000, "the picker");
      assert.deepEqual(await invokeFromPage(driver, "automation:answer_dialog", { paths: [place] }), { ok: true, value: null });
      await waitForText(driver, "[role=dialog] .confirm-path", place, 10_000);
      await waitFor(async () => (await run(driver, "return !!document.querySelector('[role=dialog] .folder-open-note')")) === true, 10_000, "the note");

      const confirm = await boxes(driver, "[role=dialog] .confirm-path", ".modal-body");
      assertWrapsInside(confirm, "the new path");
      const panel = await boxes(driver, "[role=dialog] .modal-body", ".modal-panel");
      assert.ok(panel.box.width <= 420.5, `the dialog keeps its width: ${panel.box.width}`);
      assert.equal(await selectable(driver, "[role=dialog] .confirm-path"), place, "the path can be selected");
      await screenshot(driver, `location-long-path-confirm-${scheme}`);

      await clickIn(driver, "[role=dialog]", "Desa");
      await waitForText(
        driver,
        ".message-line",
        `La nova ubicació ja té «${LONG_NAME}» amb un contingut diferent. No s’ha mogut cap fitxer.`,
        30_000,
      );
      const message = await boxes(driver, ".message-line", ".message-line");
      assertWrapsInside(message, "the message");
      assert.ok((await selectable(driver, ".message-line")).includes(LONG_NAME), "the message can be selected");
      assert.ok(message.box.right <= message.window, `the message within the window: ${JSON.stringify(message)}`);
      // The message stays a few seconds: a moment for it to reach the screen.
      await sleep(250);
      await screenshot(driver, `location-long-path-refused-${scheme}`);

      // Nothing moved: given up, the change leaves the folder syncing, as it was.
      await clickIn(driver, "[role=dialog]", "Cancel·la");
      const { folderId } = JSON.parse(await run(driver, "return localStorage.getItem('durnavel-sync.setup')"));
      const call = commandCaller(driver);
      await waitFor(async () => (await call("st_folder_status", { folderId })).paused === false, 10_000, "the folder running");
      const footer = () => run(driver, "return document.querySelector('.sync-footer-word')?.textContent");
      await waitFor(async () => (await footer()) !== "En pausa", 20_000, "the footer out of pause");
      await sleep(3_000);
      assert.notEqual(await footer(), "En pausa", "the footer stays out of pause");
    } finally {
      await app.close();
    }
  });
}
