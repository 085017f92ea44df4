// The real program updates itself end to end: 0.11.1, packaged and installed for the user with `--install`
// into a private home, finds the next version on a local feed signed with a key made for this run. A
// package that fails its signature leaves 0.11.1 running and in place; the good one is installed, the new
// version starts once the old one has ended, and the engine, its folder and the user's file are intact.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, readdirSync, readFileSync, readlinkSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, test } from "node:test";
import { enginesOf, invokeFromPage, launch, makeHome, removeHomeAndEngines, waitFor, waitForAppExit } from "../window/harness.mjs";
import { ARCH, NEXT_APP, NEXT_VERSION, makePackage, runningVersionPid, signedFeed } from "./update_support.mjs";

const homes = [];
const servers = [];
after(() => {
  servers.forEach((s) => s.close());
  homes.forEach(removeHomeAndEngines);
});

test("an installed build updates itself from a signed feed; a bad package changes nothing", async () => {
  assert.ok(NEXT_APP && NEXT_VERSION, "DURNAVEL_NEXT_APP and DURNAVEL_NEXT_VERSION name the newer build");
  const home = makeHome();
  homes.push(home);
  const work = path.join(home.root, "work");
  mkdirSync(work);

  // A signing key for this run only, and the feed on loopback.
  const { feed, publicKey, secretKey, base } = await signedFeed(work, servers);

  // 0.11.1, packaged, unpacked straight into a home that holds other things (its one folder spills
  // nothing) and installed per user from there: only the program is copied.
  const current = makePackage(path.dirname(process.env.DURNAVEL_APP), path.join(work, "current"), "0.11.1", secretKey, `${base}/package`);
  writeFileSync(path.join(home.HOME, "photos.zip"), "photos");
  mkdirSync(path.join(home.HOME, "old-project"));
  const before = readdirSync(home.HOME).sort();
  execFileSync("tar", ["-xzf", "-", "-C", home.HOME], { input: current.bytes });
  const folder = `durnavel-sync-0.11.1-linux-${ARCH}`;
  assert.deepEqual(readdirSync(home.HOME).sort(), [...before, folder].sort());
  assert.deepEqual(readdirSync(path.join(home.HOME, folder)), ["durnavel-sync"]);
  execFileSync(path.join(home.HOME, folder, "durnavel-sync"), ["--install"], { env: home.env, stdio: "ignore" });
  const root = path.join(home.XDG_DATA_HOME, "durnavel-sync");
  const launcher = path.join(home.HOME, ".local/bin/durnavel-sync");
  assert.equal(readlinkSync(path.join(root, "current")), "versions/0.11.1");
  assert.deepEqual(readdirSync(path.join(root, "versions/0.11.1")), ["durnavel-sync"]);

  const next = makePackage(path.dirname(NEXT_APP), path.join(work, "next"), NEXT_VERSION, secretKey, `${base}/package`);
  home.env.DURNAVEL_TEST_UPDATE_ENDPOINT = `${base}/latest.json`;
  home.env.DURNAVEL_TEST_UPDATE_PUBKEY = Buffer.from(readFileSync(publicKey)).toString("base64");

  let app = await launch({ home, binary: launcher });
  const companies = path.join(home.root, "companies");
  const userFile = path.join(companies, "Client A", "Factura 1.pdf");
  try {
    const { driver } = app;
    assert.deepEqual(await invokeFromPage(driver, "plugin:app|version"), { ok: true, value: "0.11.1" });
    assert.deepEqual(await invokeFromPage(driver, "st_ensure_running"), { ok: true, value: null });
    mkdirSync(path.dirname(userFile), { recursive: true });
    writeFileSync(userFile, "factura");
    const serverDevice = "AIR6LPZ-7K4PTTV-UXQSMUU-CPQ5YWH-OEDFIIQ-JUG777G-2YQXXR5-YD6AWQR";
    assert.deepEqual(await invokeFromPage(driver, "st_add_server_device", { deviceId: serverDevice, name: "Servidor", addresses: ["tcp://127.0.0.1:9"] }), { ok: true, value: null });
    assert.deepEqual(await invokeFromPage(driver, "st_upsert_folder", { folderId: "companies", label: "Empreses", path: companies, serverDeviceId: serverDevice }), { ok: true, value: null });

    // A package changed after signing: refused, and 0.11.1 keeps running, in place, with its engine.
    const corrupt = Buffer.from(next.bytes);
    corrupt[corrupt.length >> 1] ^= 0xff;
    feed.manifest = next.manifest;
    feed.bytes = corrupt;
    const oldPid = runningVersionPid(home, "0.11.1");
    assert.ok(oldPid, "0.11.1 runs from its install root");
    const refused = await invokeFromPage(driver, "update_now");
    assert.equal(refused.ok, false, JSON.stringify(refused));
    assert.equal(readlinkSync(path.join(root, "current")), "versions/0.11.1");
    assert.equal(runningVersionPid(home, "0.11.1"), oldPid);
    assert.ok(enginesOf(home).length > 0, "the engine still runs");
    assert.deepEqual(await invokeFromPage(driver, "plugin:app|version"), { ok: true, value: "0.11.1" });

    // The genuine 0.11.1 package offered as the newer version: its signature names 0.11.1, so it is refused.
    feed.manifest = { version: NEXT_VERSION, platforms: current.manifest.platforms };
    feed.bytes = current.bytes;
    const relabelled = await invokeFromPage(driver, "update_now");
    assert.equal(relabelled.ok, false, JSON.stringify(relabelled));
    assert.match(JSON.stringify(relabelled), /signed as .*durnavel-sync 0\.11\.1 linux-/);
    assert.deepEqual(readdirSync(path.join(root, "versions")), ["0.11.1"]);
    assert.equal(runningVersionPid(home, "0.11.1"), oldPid);

    // The signed package: installed, and this process ends for the new version.
    feed.manifest = next.manifest;
    feed.bytes = next.bytes;
    invokeFromPage(driver, "update_now").catch(() => {}); // the process ends before it can answer
    await waitFor(() => runningVersionPid(home, NEXT_VERSION) !== null, 60_000, "the new version to start");
  } finally {
    await app.close();
  }
  assert.equal(readlinkSync(path.join(root, "current")), `versions/${NEXT_VERSION}`);
  assert.equal(readFileSync(userFile, "utf8"), "factura");

  // The new version stays up (no roll-back), then a user quits it and starts it again from the launcher.
  await new Promise((resolve) => setTimeout(resolve, 12_000));
  const newPid = runningVersionPid(home, NEXT_VERSION);
  assert.ok(newPid, "the new version still runs after its first seconds");
  assert.equal(readlinkSync(path.join(root, "current")), `versions/${NEXT_VERSION}`);
  process.kill(newPid, "SIGTERM");
  await waitForAppExit(home, 30_000);

  app = await launch({ home, binary: launcher });
  try {
    const { driver } = app;
    assert.deepEqual(await invokeFromPage(driver, "plugin:app|version"), { ok: true, value: NEXT_VERSION });
    assert.deepEqual(await invokeFromPage(driver, "st_ensure_running"), { ok: true, value: null });
    const listing = await invokeFromPage(driver, "list_folder", { path: "/Client A" });
    assert.equal(listing.ok, true, JSON.stringify(listing));
    assert.deepEqual(listing.value.map((e) => [e.name, e.size]), [["Factura 1.pdf", 7]]);
  } finally {
    await app.close();
  }
  assert.equal(readFileSync(userFile, "utf8"), "factura");
});
