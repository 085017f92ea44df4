// The real program's files as a second local account sees them. The home is open to others, as many
// desktop homes are; the program sets up its engine, a companies folder it creates, and the page stores
// its record, and a document is deleted to the trash; then `nobody` looks around: it reads none of the program's files and lists none of its
// folders, the clients' documents above all.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { chmodSync, existsSync, mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, test } from "node:test";
import { invokeFromPage, launch, makeHome, removeHomeAndEngines, waitFor } from "./harness.mjs";

const homes = [];
after(() => homes.forEach(removeHomeAndEngines));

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
