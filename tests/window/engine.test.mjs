// The page drives the real sync engine through the real application: it starts the engine, reads its
// device ID and the overview, and a quit leaves no engine process behind.
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, test } from "node:test";
import { appPid, enginesOf, invokeFromPage, launch, makeHome, removeHomeAndEngines, waitFor, waitForAppExit } from "./harness.mjs";

const homes = [];
after(() => homes.forEach(removeHomeAndEngines));

test("st_ensure_running starts the engine, the overview follows it, and quitting stops it", async () => {
  const home = makeHome();
  homes.push(home);
  const app = await launch({ home });
  try {
    const { driver } = app;
    assert.deepEqual(await invokeFromPage(driver, "sync_overview"), {
      ok: true,
      value: { state: "starting", toDownload: 0, toUpload: 0, problems: 0, currentFile: null, folderPath: null, folderId: null, checkedAt: 0, stopped: null, missing: 0, movedTo: null },
    });
    assert.deepEqual(await invokeFromPage(driver, "st_ensure_running"), { ok: true, value: null });
    assert.ok(enginesOf(home).length > 0, "an engine runs on the application's home");

    const id = await invokeFromPage(driver, "st_my_id");
    assert.equal(id.ok, true);
    assert.match(id.value, /^[A-Z0-9]{7}(-[A-Z0-9]{7}){7}$/);

    // The event loop refreshes the overview: with no folder configured the state becomes notSetUp.
    await waitFor(async () => (await invokeFromPage(driver, "sync_overview")).value.state === "notSetUp", 30_000, "the overview to say notSetUp");
    assert.deepEqual(await invokeFromPage(driver, "list_folder", { path: "/" }), { ok: false, value: "No hi ha cap carpeta configurada" });

    // With the companies folder set up, a listing reaches the page whole, names that need escaping included.
    const companies = path.join(home.root, "companies");
    mkdirSync(path.join(companies, "Client \"A\""), { recursive: true });
    writeFileSync(path.join(companies, "Client \"A\"", "Factura àrea\\1.pdf"), "x");
    const server = "AIR6LPZ-7K4PTTV-UXQSMUU-CPQ5YWH-OEDFIIQ-JUG777G-2YQXXR5-YD6AWQR";
    assert.deepEqual(await invokeFromPage(driver, "st_add_server_device", { deviceId: server, name: "Servidor", addresses: ["tcp://127.0.0.1:9"] }), { ok: true, value: null });
    assert.deepEqual(await invokeFromPage(driver, "st_upsert_folder", { folderId: "companies", label: "Empreses", path: companies, serverDeviceId: server }), { ok: true, value: null });
    const listing = await invokeFromPage(driver, "list_folder", { path: "/Client \"A\"" });
    assert.equal(listing.ok, true, JSON.stringify(listing));
    assert.deepEqual(listing.value.map((e) => [e.name, e.path, e.isDir, e.size, e.incoming]), [["Factura àrea\\1.pdf", "/Client \"A\"/Factura àrea\\1.pdf", false, 1, false]]);

    // An orderly quit (as from the tray or the desktop session) stops the engine on the way out.
    process.kill(appPid(home), "SIGTERM");
    await waitForAppExit(home);
  } finally {
    await app.close();
  }
  await waitFor(() => enginesOf(home).length === 0, 10_000, "the engine to stop with the application");
});
