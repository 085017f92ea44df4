// Moving the synced folder to a new location, against the application's engine and the office's file
// server: whatever the new location holds, no file of the office may be deleted on the server.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readdirSync, renameSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, test } from "node:test";
import { appPid, sleep, waitFor, waitForAppExit } from "./harness.mjs";
import { commandCaller, joinOffice, startOfficeAndApp } from "./office_device.mjs";

const cleanups = [];
after(async () => {
  for (const cleanup of cleanups.reverse()) await cleanup();
});

const listTree = (root) =>
  readdirSync(root, { recursive: true, withFileTypes: true })
    .filter((entry) => entry.isFile() && !entry.parentPath.includes(".stfolder"))
    .map((entry) => path.relative(root, path.join(entry.parentPath, entry.name)))
    .sort();

// The new location: empty or holding other files, the engine finds no folder marker there and stops
// with an error in place of scanning, so it neither takes the office's files as deleted nor sends the
// other files. With the whole folder moved there, marker included, it takes up where it was.
const cases = [
  { name: "an empty location", prepare: (_, dir) => mkdirSync(dir), state: "error" },
  {
    name: "a location holding other files",
    prepare: (_, dir) => {
      mkdirSync(path.join(dir, "Altres"), { recursive: true });
      writeFileSync(path.join(dir, "Altres", "nota.txt"), "nota\n");
    },
    state: "error",
  },
  { name: "a location the whole folder was moved to", prepare: (old, dir) => renameSync(old, dir), state: "idle" },
];

for (const { name, prepare, state: settled } of cases) {
  test(`moved to ${name} and resumed, the server keeps every file`, { timeout: 240_000 }, async () => {
    const { office, home, app } = await startOfficeAndApp(cleanups);
    try {
      const { driver } = app;
      const call = commandCaller(driver);
      const folder = path.join(home.root, "EMPRESES");
      const { folderId } = await joinOffice(driver, office, folder);

      const server = (await office.control("/engine")).json.folderPath;
      const serverFiles = listTree(server);
      assert.ok(serverFiles.length > 0, "the office has files");
      await waitFor(
        async () => existsSync(folder) && JSON.stringify(listTree(folder)) === JSON.stringify(serverFiles),
        90_000,
        "every office file here",
      );
      await waitFor(async () => (await call("st_folder_status", { folderId })).state === "idle", 30_000, "idle");

      // What the settings do: pause, change the path; then the user resumes.
      const moved = path.join(home.root, "NOU");
      await call("st_set_folder_paused", { folderId, paused: true });
      prepare(folder, moved);
      await call("st_set_folder_path", { folderId, path: moved });
      await call("st_set_folder_paused", { folderId, paused: false });
      await waitFor(async () => (await call("st_folder_status", { folderId })).state === settled, 30_000, settled);
      // Time for a scan of the new place and for anything it found to reach the server.
      await sleep(10_000);
      assert.equal((await call("st_folder_status", { folderId })).state, settled);
      assert.deepEqual(listTree(server), serverFiles, "the server holds what it held");

      // Ended as the user ends it, the application stops its engine too.
      process.kill(appPid(home), "SIGTERM");
      await waitForAppExit(home);
    } finally {
      await app.close();
    }
  });
}
