// A companies folder that an earlier version left open to every account (folders 0755, documents 0644):
// the next start closes it, so that a second account (`nobody`) reads none of the clients' documents, and
// the main screen says so once.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { chmodSync, readdirSync, statSync } from "node:fs";
import path from "node:path";
import { after, test } from "node:test";
import { launch, makeHome, removeHomeAndEngines, screenshot, waitFor, waitForAppExit } from "./harness.mjs";
import { reloadTo } from "./page_driver.mjs";
import { enterMainWithOffice, press, screenOf, startStandIn, textOf } from "./screen.mjs";

const cleanups = [];
after(async () => {
  for (const cleanup of cleanups.reverse()) await cleanup();
});

const NOTICE = "Altres usuaris d’aquest ordinador podien obrir la carpeta d’empreses. Ara només hi pots entrar tu.";
const modeOf = (file) => statSync(file).mode & 0o777;
const noticeShown = (driver) => driver.executeScript("return document.querySelector('.folder-closed-banner') !== null");

// Opens `folder` and everything below it as the earlier version left it.
function openToAll(folder) {
  chmodSync(folder, 0o755);
  for (const entry of readdirSync(folder, { withFileTypes: true })) {
    const inside = path.join(folder, entry.name);
    if (entry.isDirectory()) openToAll(inside);
    else chmodSync(inside, 0o644);
  }
}

// Whether `nobody` can read the file (or list the folder) at `file`.
function nobodyReads(file) {
  const read = statSync(file).isDirectory() ? ["ls", file] : ["cat", file];
  try {
    execFileSync("setpriv", ["--reuid=nobody", "--regid=nogroup", "--clear-groups", ...read], { stdio: "ignore" });
    return true;
  } catch {
    return false;
  }
}

test("a companies folder left open is closed at the next start and the user is told once", { timeout: 300_000 }, async () => {
  const { office } = await startStandIn(cleanups);
  const home = makeHome();
  cleanups.push(() => removeHomeAndEngines(home));
  for (const folder of [home.root, home.HOME]) chmodSync(folder, 0o755);

  let app = await launch({ home });
  const { folder } = await enterMainWithOffice(app.driver, home, office);
  await app.close();
  await waitForAppExit(home);

  openToAll(folder);
  const contract = path.join(folder, "Taller Mas", "Contracte de lloguer.txt");
  assert.ok(nobodyReads(contract), "the earlier version's folder is open to another account");
  assert.ok(nobodyReads(folder));

  app = await launch({ home });
  cleanups.push(() => app.close());
  const { driver } = app;
  await waitFor(async () => (await screenOf(driver)) === "main", 30_000, "the main screen");
  await waitFor(() => noticeShown(driver), 60_000, "the notice that the folder is now private");
  assert.equal(await textOf(driver, ".folder-closed-banner .update-banner-text"), NOTICE);
  await screenshot(driver, "folder-left-open-closed");
  assert.equal(modeOf(folder), 0o700);
  assert.equal(nobodyReads(folder), false, "the clients' names are no longer listed");
  assert.equal(nobodyReads(contract), false, "the documents are no longer read");
  assert.match(home.log(), /an earlier version left it open to other accounts; closed/);

  // Dismissed, and not told again: the folder stays closed.
  await press(driver, "D’acord", ".folder-closed-banner");
  await waitFor(async () => !(await noticeShown(driver)), 5_000, "the notice to go");
  await reloadTo(driver, "main");
  await driver.sleep(5_000); // the start-up check has run again
  assert.equal(await noticeShown(driver), false);
});
