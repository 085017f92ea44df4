// The main screen's flows in the real window against the office's stand-in and the real engine: pause, send
// now with each answer, exclude, notify a client with recipients, with none and with each refusal, and the
// move that reports its plan to the service before any file moves. Screenshots of the notify and send-now
// dialogs in light and dark.
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import path from "node:path";
import { after, test } from "node:test";
import { launch, makeHome, removeHomeAndEngines, screenshot, sleep, waitFor } from "./harness.mjs";
import { enterMainWithOffice, press, startStandIn, textOf, waitForText } from "./screen.mjs";

const cleanups = [];
after(async () => {
  for (const cleanup of cleanups.reverse()) await cleanup();
});

const MODEL = "/Fusteria Puig SL/Model 303 - 3T.txt";
const NOMINA = "/Fusteria Puig SL/Nòmines/Nòmina octubre.txt";
const CONTRACT = "/Taller Mas/Contracte de lloguer.txt";

// Clicks a button of the waiting card titled `title`.
async function pressInCard(driver, title, label, rowId) {
  const found = await driver.executeScript(
    `const card = [...document.querySelectorAll(".batch-card")]
       .find((c) => c.querySelector(".batch-title")?.textContent === arguments[0]);
     const scope = card && (arguments[2] ? card.querySelector('[id="' + arguments[2] + '"]') : card);
     const button = scope && [...scope.querySelectorAll("button")]
       .find((b) => (b.textContent === arguments[1] || b.ariaLabel === arguments[1]) && !b.disabled);
     if (button) button.click();
     return !!button;`,
    title,
    label,
    rowId ?? null,
  );
  assert.ok(found, `a button "${label}" in the card "${title}"`);
}

const cardStatus = (driver, title) =>
  driver.executeScript(
    `return [...document.querySelectorAll(".batch-card")]
       .find((c) => c.querySelector(".batch-title")?.textContent === arguments[0])
       ?.querySelector(".batch-status")?.textContent ?? null`,
    title,
  );

// Opens the notify dialog from the row of `key` in the folder view shown.
async function openNotify(driver, key, name) {
  await waitFor(
    () =>
      driver.executeScript(
        `return !!document.querySelector('[data-select-key="' + arguments[0] + '"] .row-notify')`,
        key,
      ),
    20_000,
    `the notify action of ${key}`,
  ).catch(async (error) => {
    const row = await driver.executeScript(
      `return document.querySelector('[data-select-key="' + arguments[0] + '"]')?.outerHTML ?? document.body.innerText`,
      key,
    );
    throw new Error(`${error.message}; the row: ${row}`);
  });
  await driver.executeScript(
    `document.querySelector('[data-select-key="' + arguments[0] + '"] .row-notify').click()`,
    key,
  );
  await waitForText(driver, ".modal-title", "Avisar el client");
  assert.equal(await textOf(driver, ".notify-body"), `S’enviarà un correu sobre «${name}» a:`);
}

const sendDisabled = (driver) =>
  driver.executeScript(
    `return [...document.querySelectorAll(".modal-footer button")].find((b) => b.textContent.includes("Envia l’avís"))?.disabled ?? null`,
  );

async function closeDialog(driver) {
  await press(driver, "Cancel·la", ".modal-footer");
  await waitFor(async () => (await textOf(driver, "[role=dialog]")) === null, 5_000, "the dialog to close");
}

async function startApp(scheme) {
  const home = makeHome();
  if (scheme === "dark") home.env.GTK_THEME = "Adwaita:dark";
  cleanups.push(() => removeHomeAndEngines(home));
  const app = await launch({ home });
  // A moment for the last change to reach the screen: the first frame after it can be an old one.
  const shot = async (name) => {
    await sleep(250);
    return screenshot(app.driver, `flows-${name}-${scheme}`);
  };
  return { home, app, shot };
}

test("the flows of the main screen against the office", { timeout: 240_000 }, async () => {
  const office = await startStandIn(cleanups);
  const ids = Object.fromEntries(Object.entries(await office.records([MODEL, NOMINA, CONTRACT])).map(([p, r]) => [p, r.fileId]));
  // A second batch, for the exclusion: two files of Fusteria Puig, neither notified yet.
  await office.notNotified([MODEL]);
  await office.office.control("/waiting", {
    method: "POST",
    body: {
      workspaceId: "ws-fusteria-puig",
      startedAt: new Date().toISOString(),
      dueAt: new Date(Date.now() + 2 * 3600_000).toISOString(),
      files: [MODEL, NOMINA].map((p) => ({ fileId: ids[p], path: p, addedBy: "Anna Vidal", addedAt: new Date().toISOString() })),
    },
  });
  const { home, app, shot } = await startApp("light");
  const { driver } = app;
  try {
    const { folder } = await enterMainWithOffice(driver, home, office.office);
    const FORN = "Per enviar a Forn Sala";
    const FUSTERIA = "Per enviar a Fusteria Puig SL";
    await waitFor(async () => (await cardStatus(driver, FORN)) !== null, 20_000, "the Forn Sala card");

    // Pause: the service holds the batch, and the card says so.
    await pressInCard(driver, FORN, "Pausa");
    await waitFor(async () => (await cardStatus(driver, FORN))?.startsWith("En pausa."), 15_000, "the paused card");
    const forn = (await office.waiting()).find((b) => b.workspaceId === "ws-forn-sala");
    assert.ok(Date.parse(forn.pausedUntil) > Date.now(), "the stand-in holds the batch");

    // Send now, with each answer the service may give; the last one is the stand-in's own.
    const answers = [
      [{ status: 200, body: { result: "failed" } }, "No s’ha pogut enviar ara. Es tornarà a provar sol d’aquí a uns minuts."],
      [{ status: 200, body: { result: "nothing" } }, "Ja no hi havia res pendent d’enviar."],
      [{ status: 200, body: { result: "notSent", reason: "all_deleted" } }, "No s’ha enviat: els fitxers ja no hi són."],
      [{ status: 200, body: { result: "notSent", reason: "no_members" } }, "No s’ha enviat: el client no té ningú a qui avisar."],
      [{ status: 200, body: { result: "notSent", reason: "a_new_reason" } }, "No s’ha enviat el correu."],
      [{ status: 500, body: { message: "error", code: "INTERNAL" } }, "No s’ha pogut enviar ara. Es tornarà a provar sol d’aquí a uns minuts."],
      [null, "Avís enviat."],
    ];
    let previous = null;
    for (const [failure, message] of answers) {
      if (failure) await office.script({ endpoint: "POST /files/notify/pending", ...failure });
      // The same text twice in a row is not shown anew: wait for the first to go.
      if (message === previous) await waitFor(async () => (await textOf(driver, ".message-line")) === null, 10_000, "the message to go");
      // A batch the service said it sent or dropped leaves its card until the next list of batches: the
      // scripted answers say so of a batch the service still holds, and the next list brings it back.
      await waitFor(async () => (await cardStatus(driver, FORN)) !== null, 10_000, "the Forn Sala card");
      await pressInCard(driver, FORN, "Envia ara");
      await waitForText(driver, ".modal-title", "Enviar l’avís ara?");
      assert.ok((await textOf(driver, ".modal-body")).includes("El client rebrà ara el correu amb el fitxer nou, sense esperar."));
      if (!previous) await shot("send-now");
      await press(driver, "Envia ara", ".modal-footer");
      await waitForText(driver, ".message-line", message);
      assert.equal(await textOf(driver, "[role=dialog]"), null, "the confirmation closes");
      previous = message;
    }
    await waitFor(async () => (await cardStatus(driver, FORN)) === null, 25_000, "the sent batch to go");
    assert.equal((await office.waiting()).some((b) => b.workspaceId === "ws-forn-sala"), false);

    // Exclude one file of a batch: the service drops it, the other stays waiting.
    await pressInCard(driver, FUSTERIA, "Treu de l’enviament", `waiting-${ids[MODEL]}`);
    await waitForText(driver, ".message-line", "Ja no s’enviarà aquest fitxer.");
    const fusteria = (await office.waiting()).find((b) => b.workspaceId === "ws-fusteria-puig");
    assert.deepEqual(fusteria.files.map((f) => f.path), [NOMINA]);
    assert.equal((await office.records([MODEL]))[MODEL].notification.state, "not_notified");

    // Notify the excluded file by hand; a send the service refuses closes the dialog and says why.
    await press(driver, "Fusteria Puig SL", ".sidebar");
    await office.script({ endpoint: "POST /files/notify", status: 409, body: { message: "ocupat", code: "NOTIFY_IN_PROGRESS" } });
    await openNotify(driver, MODEL, "Model 303 - 3T.txt");
    await waitFor(async () => (await sendDisabled(driver)) === false, 15_000, "the send button");
    await press(driver, "Envia l’avís", ".modal-footer");
    await waitForText(driver, ".message-line", "Ja s’està enviant un avís a aquest client. Torna-ho a provar d’aquí a un moment.");
    assert.equal(await textOf(driver, "[role=dialog]"), null);
    // Then sent: one recipient.
    await openNotify(driver, MODEL, "Model 303 - 3T.txt");
    await waitFor(async () => (await textOf(driver, ".notify-recipients")) !== null, 15_000, "the recipients");
    assert.equal(await textOf(driver, ".notify-recipients"), "Marta Puigmarta@fusteriapuig.test");
    assert.equal(await sendDisabled(driver), false);
    await shot("notify");
    await press(driver, "Envia l’avís", ".modal-footer");
    await waitForText(driver, ".message-line", "Avís enviat a 1 persona.");
    assert.equal(await textOf(driver, "[role=dialog]"), null);
    assert.equal((await office.records([MODEL]))[MODEL].notification.state, "notified");

    // A client without contacts (the stand-in refuses the preview), then each other answer of the preview.
    await office.notNotified([CONTRACT]);
    await press(driver, "Taller Mas", ".sidebar");
    const previews = [
      [null, "Aquest client no té cap persona amb un correu vàlid."],
      [{ status: 200, body: { recipients: [] } }, "Aquest client no té cap persona amb un correu vàlid."],
      [{ status: 409, body: { message: "ocupat", code: "NOTIFY_IN_PROGRESS" } }, "Ja s’està enviant un avís a aquest client. Torna-ho a provar d’aquí a un moment."],
      [{ status: 422, body: { message: "no", code: "FILE_NOT_ELIGIBLE" } }, "Aquest fitxer ja s’ha avisat o està a punt de fer-ho."],
      [{ status: 500, raw: "<html>error</html>" }, "No s’ha pogut confirmar l’enviament. Comprova si ha arribat abans de tornar-ho a provar."],
    ];
    for (const [failure, alert] of previews) {
      if (failure) await office.script({ endpoint: "POST /files/notify/preview", ...failure });
      await openNotify(driver, CONTRACT, "Contracte de lloguer.txt");
      await waitForText(driver, ".notify-alert", alert);
      assert.equal(await textOf(driver, ".notify-recipients"), null);
      assert.equal(await sendDisabled(driver), true, `no sending after: ${alert}`);
      if (!failure) await shot("notify-none");
      await closeDialog(driver);
    }

    await press(driver, "Fusteria Puig SL", ".sidebar");

    // Move: the refused report moves nothing; the accepted one moves the file on disk and in the service.
    await waitFor(
      () => driver.executeScript(`return !!document.querySelector('[data-select-key="${MODEL}"]')`),
      15_000,
      "the model's row",
    );
    await driver.executeScript(`document.querySelector('[data-select-key="${MODEL}"]').click()`);
    await press(driver, "Mou a…", ".selection-bar");
    await press(driver, "EMPRESES", ".move-crumbs");
    await waitFor(async () => (await textOf(driver, ".move-box"))?.includes("Taller Mas"), 10_000, "the root's folders");
    await press(driver, "Taller Mas", ".move-box");
    await waitForText(driver, ".move-note", "Passarà a ser de Taller Mas: rebrà l’avís d’aquest document.");
    await office.script({ endpoint: "POST /sync/moves", status: 500, body: { message: "error", code: "INTERNAL" } });
    await office.office.control("/log", { method: "DELETE" });
    await press(driver, "Mou aquí", ".modal-footer");
    await waitForText(driver, ".message-line", "No s’han pogut moure. No s’ha canviat res.");
    assert.ok(existsSync(path.join(folder, ...MODEL.split("/"))), "still in its folder");
    await press(driver, "Mou aquí", ".modal-footer");
    await waitForText(driver, ".message-line", "Fitxer mogut.");
    const moved = "/Taller Mas/Model 303 - 3T.txt";
    assert.ok(existsSync(path.join(folder, ...moved.split("/"))), "in its new folder");
    assert.ok(!existsSync(path.join(folder, ...MODEL.split("/"))), "gone from the old one");
    const reports = (await office.log()).filter((e) => e.endpoint === "POST /sync/moves").map((e) => e.status);
    assert.deepEqual(reports, [500, 204], "one refused report, then one accepted");
    assert.equal((await office.records([moved]))[moved]?.fileId, ids[MODEL], "the service follows the file");
    const server = (await office.office.control("/engine")).json.folderPath;
    await waitFor(() => existsSync(path.join(server, ...moved.split("/"))), 60_000, "the move to reach the file server");
    // After pausing, sending, excluding, notifying and moving, the office's records, events and batches agree.
    assert.deepEqual((await office.office.control("/consistency")).json, []);
  } finally {
    await app.close();
    await office.office.stop();
  }
});

test("the notify and send-now dialogs in dark", { timeout: 240_000 }, async () => {
  const office = await startStandIn(cleanups);
  await office.notNotified([MODEL]);
  const { home, app, shot } = await startApp("dark");
  const { driver } = app;
  try {
    await enterMainWithOffice(driver, home, office.office);
    await waitFor(async () => (await cardStatus(driver, "Per enviar a Forn Sala")) !== null, 20_000, "the card");
    await pressInCard(driver, "Per enviar a Forn Sala", "Envia ara");
    await waitForText(driver, ".modal-title", "Enviar l’avís ara?");
    await shot("send-now");
    await closeDialog(driver);
    await press(driver, "Fusteria Puig SL", ".sidebar");
    await openNotify(driver, MODEL, "Model 303 - 3T.txt");
    await waitFor(async () => (await textOf(driver, ".notify-recipients")) !== null, 15_000, "the recipients");
    await shot("notify");
    await closeDialog(driver);
  } finally {
    await app.close();
    await office.office.stop();
  }
});
