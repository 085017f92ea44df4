// An ignore file the engine cannot read, left in the folder by hand or by another program (a list saved from
// the settings never stays refused): the sidebar's sync status shows the stopped folder as stopped within
// seconds, and the settings' editor marks the refused line, until a good list saved from the settings clears
// it. Screenshots in light and dark. A folder the engine stops for
// a reason found on disk is told as stopped, with the reason, until it runs again; a missing marker is
// told at the program's own refresh, and made again by the program only when no file is missing.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, renameSync, rmSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, test } from "node:test";
import { By, Key, invokeFromPage, launch, makeHome, removeHomeAndEngines, screenshot, sleep, waitFor } from "./harness.mjs";

const cleanups = [];
after(async () => {
  for (const cleanup of cleanups.reverse()) await cleanup();
});

const TOKENS = JSON.stringify({
  accessToken: { token: "a", expiration: "2030-01-01T00:00:00Z" },
  refreshToken: { token: "r", expiration: "2030-02-01T00:00:00Z" },
});

const run = (driver, script, ...args) => driver.executeScript(script, ...args);
const text = (driver, selector) =>
  run(driver, "return document.querySelector(arguments[0])?.textContent ?? null", selector);
const footerState = (driver) => run(driver, "return document.querySelector('.sync-footer-word')?.dataset.state");
const footerHint = (driver) => text(driver, ".sync-footer-line");

async function call(driver, name, args) {
  const answer = await invokeFromPage(driver, name, args);
  assert.equal(answer.ok, true, `${name}: ${JSON.stringify(answer.value)}`);
  return answer.value;
}

async function saveIgnores(driver, patterns) {
  await run(
    driver,
    `const area = document.getElementById("ignores");
     Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value").set.call(area, arguments[0]);
     area.dispatchEvent(new Event("input", { bubbles: true }));`,
    patterns,
  );
  await run(driver, "[...document.querySelectorAll('.settings-editor-actions button')].at(-1).click()");
}

// The companies folder set up with this computer alone, the page on its settings; answers the folder's path.
async function setUpAlone(driver, home) {
  const folder = path.join(home.root, "EMPRESES");
  mkdirSync(path.join(folder, "Acme"), { recursive: true });
  writeFileSync(path.join(folder, "Acme", "Factura.pdf"), "factura\n");
  await call(driver, "tokens_save", { json: TOKENS });
  await call(driver, "st_ensure_running");
  const myId = await call(driver, "st_my_id");
  await call(driver, "st_upsert_folder", { folderId: "empreses", label: "EMPRESES", path: folder, serverDeviceId: myId });
  const record = { folderId: "empreses", folderLabel: "EMPRESES", serverDeviceId: myId, path: folder, deviceName: "portatil" };
  await run(driver, "localStorage.setItem('durnavel-sync.setup', arguments[0])", JSON.stringify(record));
  await run(driver, "localStorage.setItem('durnavel-sync.view', arguments[0])", JSON.stringify({ kind: "settings" }));
  await run(driver, "location.reload()");
  await waitFor(async () => (await text(driver, "[data-view=settings] .view-header-title")) === "Configuració", 20_000, "settings");
  await waitFor(async () => ["connecting", "offline"].includes(await footerState(driver)), 30_000, "the folder running");
  return folder;
}

for (const scheme of ["light", "dark"]) {
  test(`a stopped folder shows as a problem (${scheme})`, { timeout: 150_000 }, async () => {
    const home = makeHome();
    if (scheme === "dark") home.env.GTK_THEME = "Adwaita:dark";
    cleanups.push(() => removeHomeAndEngines(home));
    const app = await launch({ home });
    const { driver } = app;
    try {
      const folder = await setUpAlone(driver, home);

      await run(driver, "document.querySelector('.disclosure').click()");
      await waitFor(async () => run(driver, "return document.getElementById('ignores')?.disabled === false"), 15_000, "the patterns");
      // Written by hand and nothing else changed: the engine alone would read it at its hourly scan.
      writeFileSync(path.join(folder, ".stignore"), "*.tmp\n[abc\n");
      await waitFor(async () => (await footerState(driver)) === "problems", 10_000, "the stopped folder told within seconds");
      assert.equal(await text(driver, ".sync-footer-word"), "Carpeta aturada");
      // The editor, which the user left alone, shows the file with the refused line marked.
      await waitFor(async () => (await text(driver, ".ignore-line-refused")) === "[abc", 10_000, "the refused line marked");
      assert.equal(await run(driver, "return document.getElementById('ignores').value"), "*.tmp\n[abc");
      assert.equal(await run(driver, "return document.getElementById('ignores').getAttribute('aria-invalid')"), "true");
      assert.equal(await text(driver, "#ignores-refused"), "El patró «[abc» de la línia 2 no és vàlid.");
      const markColour = await run(
        driver,
        "return getComputedStyle(document.querySelector('.ignore-line-refused')).boxShadow",
      );
      const dangerColour = await run(
        driver,
        "return getComputedStyle(document.querySelector('#ignores-refused')).color",
      );
      assert.ok(markColour.includes(dangerColour), `the mark in the error colour: ${markColour} / ${dangerColour}`);
      // From the keyboard: the button under the note puts the caret on the line.
      const goTo = await driver.findElement(By.xpath("//button[normalize-space()='Ves a la línia']"));
      await goTo.sendKeys(Key.ENTER);
      assert.deepEqual(
        await run(
          driver,
          `const area = document.getElementById("ignores");
           return [document.activeElement === area, area.value.slice(area.selectionStart, area.selectionEnd)];`,
        ),
        [true, "[abc"],
      );
      await run(driver, "document.querySelector('.settings-advanced').scrollIntoView({ block: 'end' })");
      await sleep(250);
      await screenshot(driver, `folder-stopped-${scheme}`);

      // The engine still holds the bad list; a good one clears the error and the problem.
      assert.deepEqual(await call(driver, "st_get_ignores", { folderId: "empreses" }), ["*.tmp", "[abc"]);
      await saveIgnores(driver, "*.tmp");
      await waitFor(async () => (await footerState(driver)) !== "problems", 30_000, "the problem cleared");
      assert.ok(["connecting", "offline"].includes(await footerState(driver)));
    } finally {
      await app.close();
    }
  });
}

// Pause and resume from the footer, as a user would: the engine starts the folder again and checks it.
async function pauseAndResume(driver) {
  await run(driver, "document.querySelector('.sync-footer-toggle').click()");
  await waitFor(async () => (await footerState(driver)) === "paused", 15_000, "paused");
  await waitFor(async () => run(driver, "return document.querySelector('.sync-footer-toggle')?.disabled === false"), 15_000, "the resume button");
  await run(driver, "document.querySelector('.sync-footer-toggle').click()");
  await waitFor(async () => (await footerState(driver)) !== "paused", 15_000, "resumed");
}

test("a folder the engine stopped is told as stopped, and why", { timeout: 150_000 }, async () => {
  const home = makeHome();
  cleanups.push(() => removeHomeAndEngines(home));
  const app = await launch({ home });
  const { driver } = app;
  try {
    const folder = await setUpAlone(driver, home);
    const overview = async () => (await call(driver, "sync_overview"));

    // An ignore file that the engine cannot read, found when the folder starts again.
    writeFileSync(path.join(folder, ".stignore"), "[abc\n");
    await pauseAndResume(driver);
    await waitFor(async () => (await footerState(driver)) === "problems", 30_000, "the stopped folder");
    assert.equal(await text(driver, ".sync-footer-word"), "Carpeta aturada");
    assert.equal(await footerHint(driver), "Revisa els fitxers a ignorar a Configuració.");
    assert.equal((await overview()).stopped, "ignores");
    await screenshot(driver, "folder-stopped-ignores");

    // Mended on disk: once the folder starts again it runs, and nothing says stopped.
    writeFileSync(path.join(folder, ".stignore"), "*.tmp\n");
    await pauseAndResume(driver);
    await waitFor(async () => ["connecting", "offline"].includes(await footerState(driver)), 30_000, "the folder running again");
    assert.equal((await overview()).stopped, null);

    // The folder's hidden marker taken away alone (a cleaner of hidden files): every file is there, so the
    // program makes it again itself at its next refresh, and the folder runs on.
    rmSync(path.join(folder, ".stfolder"), { recursive: true });
    await waitFor(async () => existsSync(path.join(folder, ".stfolder")), 30_000, "the marker made again");
    await waitFor(async () => ["connecting", "offline"].includes(await footerState(driver)), 30_000, "running on");
    assert.equal((await overview()).stopped, null);

    // The marker gone with a client's folder (moved by hand, a disk not mounted): the program tells it at its
    // own refresh, counts what is missing, and never makes the marker again nor says to.
    const elsewhere = path.join(home.root, "ALTRE");
    mkdirSync(elsewhere);
    renameSync(path.join(folder, "Acme"), path.join(elsewhere, "Acme"));
    rmSync(path.join(folder, ".stfolder"), { recursive: true });
    await waitFor(async () => (await footerState(driver)) === "problems", 30_000, "the marker missing");
    assert.equal(await text(driver, ".sync-footer-word"), "Carpeta aturada");
    assert.equal(
      await footerHint(driver),
      "Falta 1 fitxer a la carpeta d’empreses. Quan hi torni a ser, la sincronització continuarà.",
    );
    const told = await overview();
    assert.equal(told.stopped, "markerMissing");
    assert.equal(told.missing, 1);
    assert.equal(await text(driver, ".sync-footer-retry"), "Torna-ho a provar");
    await screenshot(driver, "folder-stopped-marker");
    await run(driver, "document.querySelector('.sync-footer-retry').click()");
    await sleep(2_000);
    assert.equal(await footerState(driver), "problems");
    assert.equal(existsSync(path.join(folder, ".stfolder")), false, "no marker over missing files");
    // The files back: looking again makes the marker and the folder runs, nothing lost.
    renameSync(path.join(elsewhere, "Acme"), path.join(folder, "Acme"));
    await run(driver, "document.querySelector('.sync-footer-retry').click()");
    await waitFor(async () => ["connecting", "offline"].includes(await footerState(driver)), 15_000, "the folder running again");
    assert.equal((await overview()).stopped, null);
    assert.equal(await run(driver, "return document.querySelector('.sync-footer-retry')"), null);
    assert.ok(existsSync(path.join(folder, ".stfolder")));
    assert.ok(existsSync(path.join(folder, "Acme", "Factura.pdf")));

    // The folder's place taken by a file: the engine cannot find the folder.
    rmSync(folder, { recursive: true });
    writeFileSync(folder, "not a folder\n");
    await pauseAndResume(driver);
    await waitFor(async () => (await footerState(driver)) === "problems", 30_000, "the folder missing");
    assert.equal(await text(driver, ".sync-footer-word"), "Carpeta aturada");
    assert.equal(await footerHint(driver), "No es troba la carpeta d’empreses.");
    assert.equal((await overview()).stopped, "folderMissing");
  } finally {
    await app.close();
  }
});
