// The real program's files as a second local account sees them. The home is open to others, as many
// desktop homes are; the program sets up its engine, a companies folder it creates, and the page stores
// its record, and a document is deleted to the trash; then `nobody` looks around: it reads none of the program's files and lists none of its
// folders, the clients' documents above all.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { chmodSync, chownSync, existsSync, mkdirSync, statSync, symlinkSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, test } from "node:test";
import { OFFICE_PORT, invokeFromPage, launch, makeHome, removeHomeAndEngines, screenshot, waitFor, xWindowState } from "./harness.mjs";
import { clickButton, clickIn, reloadTo, toFolderChoice, waitForScreen, waitForText } from "./page_driver.mjs";
import { startOffice, tempDir } from "../office/stand_in.mjs";

const homes = [];
const cleanups = [];
after(async () => {
  for (const cleanup of cleanups.reverse()) await cleanup();
  homes.forEach(removeHomeAndEngines);
});

const modeOf = (file) => statSync(file).mode & 0o777;

// The office's stand-in on the page's port, started once for the tests that sign in.
let office;
async function theOffice() {
  if (office) return office;
  const state = tempDir();
  office = await startOffice({ state: state.path, args: ["--port", OFFICE_PORT] });
  cleanups.push(
    () => state.remove(),
    () => office.stop(),
  );
  return office;
}

// What `nobody` can read below `root` (files it can open, folders it can list), relative to `root`.
function nobodyReads(root) {
  let output = "";
  try {
    output = execFileSync("setpriv", ["--reuid=nobody", "--regid=nogroup", "--clear-groups", "find", root, "-readable"], {
      encoding: "utf8",
      stdio: ["ignore", "pipe", "ignore"],
    });
  } catch (failure) {
    output = failure.stdout ?? ""; // find ends non-zero on the folders it cannot enter
  }
  return output
    .split("\n")
    .filter(Boolean)
    .map((p) => path.relative(root, p) || ".")
    .sort();
}

test("another account reads none of the program's files nor the clients' documents", async () => {
  const home = makeHome();
  homes.push(home);
  const open = ["HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"].map((key) => home[key]);
  for (const folder of [home.root, ...open]) chmodSync(folder, 0o755);
  const companies = path.join(home.HOME, "Durnavel", "Empreses");

  const app = await launch({ home });
  try {
    const { driver } = app;
    assert.deepEqual(await invokeFromPage(driver, "st_ensure_running"), { ok: true, value: null });
    const serverDevice = "AIR6LPZ-7K4PTTV-UXQSMUU-CPQ5YWH-OEDFIIQ-JUG777G-2YQXXR5-YD6AWQR";
    assert.deepEqual(await invokeFromPage(driver, "st_add_server_device", { deviceId: serverDevice, name: "Servidor", addresses: ["tcp://127.0.0.1:9"] }), { ok: true, value: null });
    assert.deepEqual(await invokeFromPage(driver, "st_upsert_folder", { folderId: "companies", label: "Empreses", path: companies, serverDeviceId: serverDevice }), { ok: true, value: null });
    await driver.executeScript("localStorage.setItem('durnavel-test-record', 'set-up record');");
    await waitFor(() => existsSync(companies), 10_000, "the companies folder");
    // A client's payslip as the engine writes it from the server, readable by all by its own mode.
    const payslip = path.join(companies, "Fusteria Puig SL", "Nòmines", "Nòmina octubre.txt");
    mkdirSync(path.dirname(payslip), { recursive: true, mode: 0o755 });
    writeFileSync(payslip, "nòmina", { mode: 0o644 });
    // One deleted: it goes to the user's trash with its record.
    writeFileSync(path.join(path.dirname(payslip), "Nòmina setembre.txt"), "nòmina", { mode: 0o644 });
    // (The folder is known to the file commands once the engine's overview has been read.)
    await waitFor(
      async () => (await invokeFromPage(driver, "delete_synced_files", { paths: ["/Fusteria Puig SL/Nòmines/Nòmina setembre.txt"] })).ok,
      15_000,
      "the file to be deleted",
    );
    assert.ok(existsSync(path.join(home.XDG_DATA_HOME, "Trash", "info", "Nòmina setembre.txt.trashinfo")));
  } finally {
    await app.close();
  }

  // Only the folders the test opened itself are open; nothing the program made is.
  const expected = [".", ...open.map((folder) => path.relative(home.root, folder))].sort();
  assert.deepEqual(nobodyReads(home.root), expected);
});

// A companies folder the user made before the set-up, open to every account as folders are by default,
// holding an earlier client folder: the set-up screen says it will be closed, the set-up closes it, and
// what the office's server sends (its files 0644, its folders 0755) arrives as this account's alone.
test("a companies folder made open before the set-up is closed, and the office's files arrive private", async () => {
  const home = makeHome();
  homes.push(home);
  const open = ["HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"].map((key) => home[key]);
  for (const folder of [home.root, ...open]) chmodSync(folder, 0o755);
  const office = await theOffice();

  const app = await launch({ home });
  let companies;
  try {
    const { driver } = app;
    companies = await toFolderChoice(driver);
    assert.equal(await driver.executeScript("return document.querySelector('.setup-folder-open')"), null, "a folder still to be made is not open");

    // The folder made now, as a file manager makes it, with an earlier client's folder in it.
    mkdirSync(path.join(companies, "Client antic"), { recursive: true, mode: 0o755 });
    for (const folder of [path.dirname(companies), companies, path.join(companies, "Client antic")]) chmodSync(folder, 0o755);
    writeFileSync(path.join(companies, "Client antic", "Contracte.txt"), "contracte", { mode: 0o644 });
    await reloadTo(driver, "setup");
    await clickButton(driver, "Comença");
    await waitForText(driver, ".setup-folder-open", "Altres usuaris d’aquest ordinador poden obrir aquesta carpeta. En continuar, només hi podràs entrar tu.");
    await screenshot(driver, "setup-open-folder");
    assert.ok(nobodyReads(home.root).includes(path.relative(home.root, path.join(companies, "Client antic", "Contracte.txt"))), "open before the set-up");

    await clickButton(driver, "Següent");
    await waitForText(driver, "h1", "Ja està tot a punt!", 90_000);
    assert.equal(modeOf(companies), 0o700);

    // The office's server holds a client folder and an invoice with the usual modes.
    const engine = (await office.control("/engine")).json;
    const sent = path.join(engine.folderPath, "Client nou", "Factura 7.txt");
    mkdirSync(path.dirname(sent), { recursive: true, mode: 0o755 });
    chmodSync(path.dirname(sent), 0o755);
    writeFileSync(sent, "factura", { mode: 0o644 });
    chmodSync(sent, 0o644);
    const arrived = path.join(companies, "Client nou", "Factura 7.txt");
    await waitFor(() => existsSync(arrived), 90_000, "the office's invoice to arrive");
    // Private by their own modes, whatever the folder above them.
    assert.equal(modeOf(arrived), 0o600);
    assert.equal(modeOf(path.dirname(arrived)), 0o700);
    assert.equal(modeOf(sent), 0o644, "the server's own modes are left as they are");
  } finally {
    await app.close();
  }
  // The folder above stays as the user made it; nothing of the companies folder is readable any more.
  const inside = path.relative(home.root, companies);
  const readable = nobodyReads(home.root);
  assert.ok(readable.includes(path.dirname(inside)), "the folder above is left open");
  assert.deepEqual(readable.filter((p) => p === inside || p.startsWith(inside + path.sep)), []);
});

// The account `nobody`'s ids, from the system's own account list.
function nobody() {
  const id = (flag) => Number(execFileSync("id", [flag, "nobody"], { encoding: "utf8" }));
  return { uid: id("-u"), gid: id("-g") };
}

// A shared folder another account owns, which the program cannot close, reached through a link at the
// proposed place: the set-up says so before anything goes there, and leaves it as it is; a location change
// to another such folder says the same.
test("a companies folder another account owns is said to stay open, and is left as it is", async () => {
  const home = makeHome();
  homes.push(home);
  for (const folder of [home.root, home.HOME]) chmodSync(folder, 0o755);
  await theOffice();
  const { uid, gid } = nobody();
  const shared = (name) => {
    const folder = path.join(home.root, name);
    mkdirSync(folder, { mode: 0o755 });
    chmodSync(folder, 0o755);
    chownSync(folder, uid, gid);
    return folder;
  };
  const theirs = shared("Compartida");

  const app = await launch({ home });
  try {
    const { driver } = app;
    const companies = await toFolderChoice(driver);
    mkdirSync(path.dirname(companies), { recursive: true });
    symlinkSync(theirs, companies);
    await reloadTo(driver, "setup");
    await clickButton(driver, "Comença");
    const staysOpen =
      "Altres usuaris d’aquest ordinador poden obrir aquesta carpeta i Durnavel Sync no la pot tancar: hi podran veure els documents de les empreses. Si vols que només hi entris tu, tria’n una altra.";
    await waitForText(driver, ".setup-folder-open", staysOpen);
    await screenshot(driver, "setup-folder-stays-open");

    await clickButton(driver, "Següent");
    await waitForText(driver, "h1", "Ja està tot a punt!", 90_000);
    assert.equal(modeOf(theirs), 0o755, "another account's folder is not changed");
    assert.equal(statSync(theirs).uid, uid);
    assert.match(home.log(), /other accounts on this computer can open it; another account owns it; cannot close it/);
    await clickButton(driver, "Obre Durnavel Sync");
    await waitForScreen(driver, "main");

    const theirsToo = shared("Compartida 2");
    await driver.executeScript("[...document.querySelectorAll('.nav-item')].find((b) => b.textContent.includes('Configuració')).click()");
    await clickIn(driver, "[data-view=settings]", "Opcions avançades");
    await clickIn(driver, ".settings-advanced", "Canvia");
    await waitFor(() => xWindowState("Tria la nova ubicació de la carpeta").exists, 10_000, "the picker");
    assert.deepEqual(await invokeFromPage(driver, "automation:answer_dialog", { paths: [theirsToo] }), { ok: true, value: null });
    await waitForText(
      driver,
      "[role=dialog] .folder-open-note",
      "Altres usuaris d’aquest ordinador poden obrir la carpeta triada i Durnavel Sync no la pot tancar: hi podran veure els documents de les empreses. Si vols que només hi entris tu, tria’n una altra.",
      10_000,
    );
    await screenshot(driver, "settings-location-stays-open");
    await clickIn(driver, "[role=dialog]", "Cancel·la");
  } finally {
    await app.close();
  }
});
