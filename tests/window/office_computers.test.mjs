// An office of two computers: the stand-in's file server shares the companies folder with this computer and
// with another one, set up the same way, whose device ID sorts before the server's. The server, this
// computer's introducer, brings the other computer into the folder here too; the engine lists it first, and
// the two computers never connect (no discovery between them). The overview still follows the server: the
// folder is up to date, nothing is waiting to go up, and the office's files show as synced.
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import path from "node:path";
import { after, test } from "node:test";
import { invokeFromPage, launch, makeHome, removeHomeAndEngines, screenshot, waitFor } from "./harness.mjs";
import { tempDir } from "../office/stand_in.mjs";
import { otherComputer } from "./office_device.mjs";
import { enterMainWithOffice, startStandIn } from "./screen.mjs";

const cleanups = [];
after(async () => {
  for (const cleanup of cleanups.reverse()) await cleanup();
});

const overview = async (driver) => (await invokeFromPage(driver, "sync_overview")).value;
const footerState = (driver) =>
  driver.executeScript("return document.querySelector('.sync-footer-word')?.dataset.state ?? null");

test("with another computer of the office sorting first, the peer is still the office's server", { timeout: 180_000 }, async () => {
  const { office } = await startStandIn(cleanups);
  const bearer = (await office.signIn()).accessToken.value;
  const server = (await office.api("/devices/server-identity", { bearer })).json.deviceId;

  const home = makeHome();
  cleanups.push(() => removeHomeAndEngines(home));
  const app = await launch({ home });
  try {
    const { driver } = app;
    await enterMainWithOffice(driver, home, office);
    // Another computer joins the office: the server shares the folder with it and tells this one.
    const otherRoot = tempDir("durnavel-other-computer-");
    cleanups.push(() => otherRoot.remove());
    const engine = await otherComputer(office, bearer, { root: otherRoot.path, name: "Sobretaula", before: server });
    cleanups.push(() => engine.stop());
    const other = engine.deviceId;
    await waitFor(
      async () => (await engine.rest("GET", "/rest/system/connections")).connections[server]?.connected === true,
      30_000,
      "the other computer connected to the server",
    );
    // The server has introduced the other computer: the engine saved it into the folder.
    const config = path.join(home.appData, "syncthing", "config.xml");
    await waitFor(
      () => existsSync(config) && readFileSync(config, "utf8").includes(`<device id="${other}" introducedBy="${server}"`),
      60_000,
      "the other computer introduced",
    );

    let last;
    await waitFor(async () => (last = await overview(driver)).state === "upToDate", 60_000, "the overview up to date").catch(
      (error) => assert.fail(`${error.message}; last seen ${JSON.stringify(last)}`),
    );
    assert.equal(last.toUpload, 0);
    await waitFor(async () => (await footerState(driver)) === "upToDate", 15_000, "the footer up to date");

    const listing = await invokeFromPage(driver, "list_folder", { path: "/Taller Mas" });
    assert.equal(listing.ok, true, JSON.stringify(listing));
    const files = listing.value.filter((entry) => !entry.isDir);
    assert.ok(files.length > 0);
    assert.deepEqual(
      files.map((entry) => [entry.name, entry.local.kind]),
      files.map((entry) => [entry.name, "synced"]),
    );
    await screenshot(driver, "office-two-computers");
  } finally {
    await app.close();
  }
});
