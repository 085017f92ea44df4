// Moving the synced folder to a new location, against the application's engine and the office's file
// server: the files go there with it, it syncs once the user confirms, and the office records no file of
// it deleted, added or changed.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readdirSync, renameSync, rmSync, statSync, writeFileSync } from "node:fs";
import path from "node:path";
import { afterEach, test } from "node:test";
import { OFFICE_PORT, appPid, invokeFromPage, launch, screenshot, sleep, waitFor, waitForAppExit, xWindowState } from "./harness.mjs";
import { commandCaller, joinOffice, startOfficeAndApp } from "./office_device.mjs";
import { clickIn, setUp, waitForScreen, waitForText } from "./page_driver.mjs";

// Each test's stand-in ends with its test: two of them listen on the port the page was built for.
const cleanups = [];
afterEach(async () => {
  for (const cleanup of cleanups.splice(0).reverse()) await cleanup();
});

const listTree = (root) =>
  readdirSync(root, { recursive: true, withFileTypes: true })
    .filter((entry) => entry.isFile() && !entry.parentPath.includes(".stfolder") && !entry.name.startsWith(".st"))
    .map((entry) => path.relative(root, path.join(entry.parentPath, entry.name)))
    .sort();
const sameTree = (root, files) => existsSync(root) && JSON.stringify(listTree(root)) === JSON.stringify(files);

// The office's files here and the folder idle; answers the server's folder and its files.
async function synced(office, call, folderId, folder) {
  const server = (await office.control("/engine")).json.folderPath;
  const serverFiles = listTree(server);
  assert.ok(serverFiles.length > 0, "the office has files");
  await waitFor(async () => sameTree(folder, serverFiles), 90_000, "every office file here");
  await waitFor(async () => (await call("st_folder_status", { folderId })).state === "idle", 30_000, "idle");
  return { server, serverFiles };
}

// Ended as the user ends it, the application stops its engine too.
async function quit(home) {
  process.kill(appPid(home), "SIGTERM");
  await waitForAppExit(home);
}

const run = (driver, script, ...args) => driver.executeScript(script, ...args);

// What the office has recorded about its files, as its service lists it.
async function fileEvents(office) {
  const bearer = (await office.signIn()).accessToken.value;
  return (await office.api("/file-events?limit=1000", { bearer })).json.items;
}

// The office's records since `recorded` (the identifiers listed before), as "action /path".
async function newsSince(office, recorded) {
  return (await fileEvents(office))
    .filter((e) => !recorded.has(e.identifier))
    .map((e) => `${e.action} ${e.filePath}`)
    .sort();
}
const identifiers = async (office) => new Set((await fileEvents(office)).map((e) => e.identifier));

// The value a settings row shows beside its label, or null.
const rowValue = (driver, label) =>
  run(
    driver,
    `return [...document.querySelectorAll('.settings-row')]
       .find((row) => row.querySelector('.settings-row-label')?.textContent === arguments[0])
       ?.querySelector('.settings-row-value')?.textContent ?? null;`,
    label,
  );
const LOCATION = "Ubicació";
const CHANGE = "Canvia la ubicació de la carpeta";

test("a new location chosen in the settings takes the files along, closed to others, and the office sees no change", { timeout: 280_000 }, async () => {
  const { office, home, app } = await startOfficeAndApp(cleanups, ["--port", OFFICE_PORT]);
  try {
    const { driver } = app;
    const call = commandCaller(driver);
    const folder = await setUp(driver);
    const { folderId } = JSON.parse(await run(driver, "return localStorage.getItem('durnavel-sync.setup')"));
    const { server, serverFiles } = await synced(office, call, folderId, folder);
    // Time for the office to record what the set-up sent, before the change is looked at.
    await sleep(5_000);
    const recorded = await identifiers(office);

    const moved = path.join(home.root, "NOU");
    mkdirSync(moved, { mode: 0o755 });
    await run(driver, "[...document.querySelectorAll('.nav-item')].find((b) => b.textContent.includes('Configuració')).click()");
    await clickIn(driver, "[data-view=settings]", "Opcions avançades");
    await clickIn(driver, ".settings-advanced", "Canvia");
    const title = "Tria la nova ubicació de la carpeta";
    await waitFor(() => xWindowState(title).exists, 10_000, "the picker, titled in Catalan");
    assert.deepEqual(await invokeFromPage(driver, "automation:answer_dialog", { paths: [moved] }), { ok: true, value: null });
    await waitForText(driver, "[role=dialog] .confirm-detail", `Nova ubicació: ${moved}`, 10_000);
    await waitForText(
      driver,
      "[role=dialog] .confirm-description",
      "Els fitxers de la carpeta es mouran a la nova ubicació. Mentre es moguin, la sincronització quedarà aturada.",
      10_000,
    );
    await waitForText(
      driver,
      "[role=dialog] .folder-open-note",
      "Altres usuaris d’aquest ordinador poden obrir la carpeta triada. En continuar, només hi podràs entrar tu.",
      10_000,
    );
    await screenshot(driver, "settings-location-confirm-light");
    await clickIn(driver, "[role=dialog]", "Desa");
    await waitFor(async () => (await run(driver, "return document.querySelector('[role=dialog]') === null")) === true, 60_000, "the change done");

    // The files went to the new place, which only this account opens; the old place holds none of them.
    assert.deepEqual(listTree(moved), serverFiles, "every file at the new place at once");
    assert.deepEqual(listTree(folder), [], "nothing left at the old place");
    assert.equal(statSync(moved).mode & 0o777, 0o700, "closed to other accounts");
    await waitFor(async () => (await call("st_folder_status", { folderId })).state === "idle", 30_000, "idle");
    await waitFor(async () => (await rowValue(driver, CHANGE)) === moved, 10_000, "the change row naming the new place");
    assert.equal(await rowValue(driver, LOCATION), moved, "both rows name the new place");
    // Time for anything the engine found to reach the office: nothing did.
    await sleep(5_000);
    const news = await newsSince(office, recorded);
    console.log(`office records after the move through the settings: ${JSON.stringify(news)}`);
    assert.deepEqual(news, [], "the office records no deletion, addition or change");
    // A file made at the new place reaches the office.
    writeFileSync(path.join(moved, "Nova nota.txt"), "nova\n");
    await waitFor(async () => existsSync(path.join(server, "Nova nota.txt")), 60_000, "the new file at the office");
    assert.deepEqual(listTree(server), [...serverFiles, "Nova nota.txt"].sort(), "the server holds what it held");
    await quit(home);
  } finally {
    await app.close();
  }
});

// The settings' advanced part open, both rows naming `place`.
async function settingsNaming(driver, place) {
  await run(driver, "[...document.querySelectorAll('.nav-item')].find((b) => b.textContent.includes('Configuració')).click()");
  await clickIn(driver, "[data-view=settings]", "Opcions avançades");
  await waitFor(async () => (await rowValue(driver, CHANGE)) === place, 20_000, `the change row naming ${place}`);
  assert.equal(await rowValue(driver, LOCATION), place, "both rows name the same place");
  await run(driver, "document.querySelector('.settings-advanced').scrollIntoView({ block: 'center' })");
}

// The move ended where the page did not see it end, as the next start ends a move the program did not live
// to end: the engine works at the new place, the files are there, and the page's stored set-up still names
// the place it had. The settings name where the engine works, and choosing the old place moves the files back.
test("after a move the page did not see end, the settings name the engine's place and the old place moves back", { timeout: 300_000 }, async () => {
  const { office, home, app: first } = await startOfficeAndApp(cleanups, ["--port", OFFICE_PORT]);
  let app = first;
  try {
    let call = commandCaller(app.driver);
    const folder = await setUp(app.driver);
    const stored = () => run(app.driver, "return JSON.parse(localStorage.getItem('durnavel-sync.setup'))");
    const { folderId } = await stored();
    const { serverFiles } = await synced(office, call, folderId, folder);
    const moved = path.join(home.root, "NOU");
    const endedUnseen = async (scheme) => {
      await call("st_set_folder_path", { folderId, path: moved });
      assert.deepEqual(listTree(moved), serverFiles, "the files at the new place");
      await app.close();
      await waitForAppExit(home);
      if (scheme === "dark") home.env.GTK_THEME = "Adwaita:dark";
      else delete home.env.GTK_THEME;
      app = await launch({ home });
      call = commandCaller(app.driver);
      await waitForScreen(app.driver, "main", 60_000);
      assert.equal((await stored()).path, folder, "the page's own record names the old place");
    };

    await endedUnseen("light");
    await settingsNaming(app.driver, moved);
    await screenshot(app.driver, "settings-location-after-restart-light");

    // The old place chosen again: a move back, confirmed and done, not a choice dropped.
    await clickIn(app.driver, ".settings-advanced", "Canvia");
    await waitFor(() => xWindowState("Tria la nova ubicació de la carpeta").exists, 10_000, "the picker");
    assert.deepEqual(await invokeFromPage(app.driver, "automation:answer_dialog", { paths: [folder] }), { ok: true, value: null });
    await waitForText(app.driver, "[role=dialog] .confirm-path", folder, 10_000);
    await clickIn(app.driver, "[role=dialog]", "Desa");
    await waitFor(async () => (await run(app.driver, "return document.querySelector('[role=dialog]') === null")) === true, 60_000, "the move back done");
    assert.deepEqual(listTree(folder), serverFiles, "every file back at the old place");
    assert.deepEqual(listTree(moved), [], "none left at the new one");
    assert.equal((await call("sync_overview")).folderPath, folder, "the engine works at the old place");
    await waitFor(async () => (await rowValue(app.driver, CHANGE)) === folder, 10_000, "the change row naming the old place");
    assert.equal(await rowValue(app.driver, LOCATION), folder);

    await endedUnseen("dark");
    await settingsNaming(app.driver, moved);
    await screenshot(app.driver, "settings-location-after-restart-dark");
  } finally {
    await app.close();
  }
});

// Through the commands, in the settings' order: pause, new path, resume; what the office records about it.
const cases = [
  // The files go to a place among other files: only those are new to the office.
  {
    name: "a location holding other files",
    prepare: (_, dir) => {
      mkdirSync(path.join(dir, "Altres"), { recursive: true });
      writeFileSync(path.join(dir, "Altres", "nota.txt"), "nota\n");
    },
    added: ["Altres/nota.txt"],
  },
  // A copy made beforehand, same contents and times: its files are the folder's, and nothing is new.
  { name: "a location holding a copy of the folder", prepare: (old, dir) => execFileSync("cp", ["-a", old, dir]), added: [] },
  // The marker went along: the index still describes the place and is kept, the office sees no change.
  { name: "a location the whole folder was moved to", prepare: (old, dir) => renameSync(old, dir), added: [] },
  // The clients' folders moved there by hand, the hidden marker left behind: the change carries the rest,
  // and the index still describes what lies there.
  {
    name: "a location the clients' folders were moved to, without the hidden marker",
    prepare: (old, dir) => {
      mkdirSync(dir);
      for (const name of readdirSync(old)) if (name !== ".stfolder") renameSync(path.join(old, name), path.join(dir, name));
    },
    added: [],
  },
  // The old place gone with its marker, the new one without it: the engine starts afresh there. It
  // announces its files again, which the office records as changes of the same contents, and deletes nothing.
  {
    name: "a location the clients' folders were moved to, the old place and its marker gone",
    prepare: (old, dir) => {
      mkdirSync(dir);
      for (const name of readdirSync(old)) if (name !== ".stfolder") renameSync(path.join(old, name), path.join(dir, name));
      rmSync(old, { recursive: true });
    },
    added: [],
    announcedAgain: true,
  },
];

for (const { name, prepare, added, announcedAgain = false } of cases) {
  test(`moved to ${name} and resumed, it syncs and the server loses no file`, { timeout: 240_000 }, async () => {
    const { office, home, app } = await startOfficeAndApp(cleanups);
    try {
      const { driver } = app;
      const call = commandCaller(driver);
      const folder = path.join(home.root, "EMPRESES");
      const { folderId } = await joinOffice(driver, office, folder);
      const { server, serverFiles } = await synced(office, call, folderId, folder);
      await sleep(5_000);

      const moved = path.join(home.root, "NOU");
      const recorded = await identifiers(office);
      await call("st_set_folder_paused", { folderId, paused: true });
      prepare(folder, moved);
      await call("st_set_folder_path", { folderId, path: moved });
      await call("st_set_folder_paused", { folderId, paused: false });
      const everything = [...serverFiles, ...added].sort();
      await waitFor(async () => sameTree(moved, everything) && sameTree(server, everything), 90_000, "both sides alike");
      await waitFor(async () => (await call("st_folder_status", { folderId })).state === "idle", 30_000, "idle");
      // Time for anything else the scan found to reach the server.
      await sleep(5_000);
      assert.deepEqual(listTree(server), everything, "the server holds what it held");
      const news = await newsSince(office, recorded);
      console.log(`office records, ${name}: ${news.length} (${JSON.stringify(news.slice(0, 6))})`);
      assert.deepEqual(
        news.filter((e) => !(announcedAgain && e.startsWith("modified "))),
        added.map((file) => `added /${file}`),
        "the office records only the files added (and, started afresh, the same files again)",
      );
      await quit(home);
    } finally {
      await app.close();
    }
  });
}
