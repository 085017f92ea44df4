// The application's own engine, set up through its commands with what the office stand-in answers, syncs
// with the stand-in's file server: the office's files arrive in the chosen folder.
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import path from "node:path";
import { after, test } from "node:test";
import { appPid, waitFor, waitForAppExit } from "./harness.mjs";
import { joinOffice, startOfficeAndApp } from "./office_device.mjs";

const cleanups = [];
after(async () => {
  for (const cleanup of cleanups.reverse()) await cleanup();
});

test("set up with the stand-in's answers, the application's engine receives the office's files", async () => {
  const { office, home, app } = await startOfficeAndApp(cleanups);
  try {
    const { driver } = app;
    const folder = path.join(home.root, "EMPRESES");
    await joinOffice(driver, office, folder);

    const arrived = path.join(folder, "Forn Sala", "Balanç de situació.txt");
    await waitFor(() => existsSync(arrived), 60_000, "the office's file to arrive");
    const engine = (await office.control("/engine")).json;
    assert.equal(
      readFileSync(arrived, "utf8"),
      readFileSync(path.join(engine.folderPath, "Forn Sala", "Balanç de situació.txt"), "utf8"),
    );

    process.kill(appPid(home), "SIGTERM");
    await waitForAppExit(home);
  } finally {
    await app.close();
  }
});
