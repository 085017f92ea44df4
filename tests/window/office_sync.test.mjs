// The application's own engine, set up through its commands with what the office stand-in answers, syncs
// with the stand-in's file server: the office's files arrive in the chosen folder.
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import path from "node:path";
import { after, test } from "node:test";
import { appPid, invokeFromPage, launch, makeHome, waitFor, waitForAppExit } from "./harness.mjs";
import { startOffice, tempDir } from "../office/stand_in.mjs";

const cleanups = [];
after(async () => {
  for (const cleanup of cleanups.reverse()) await cleanup();
});

test("set up with the stand-in's answers, the application's engine receives the office's files", async () => {
  const state = tempDir();
  const office = await startOffice({ state: state.path });
  cleanups.push(
    () => state.remove(),
    () => office.stop(),
  );
  const home = makeHome();
  cleanups.push(() => home.remove());
  const app = await launch({ home });
  try {
    const { driver } = app;
    const call = async (name, args) => {
      const answer = await invokeFromPage(driver, name, args);
      assert.equal(answer.ok, true, `${name}: ${JSON.stringify(answer.value)}`);
      return answer.value;
    };
    // The calls of the device set-up, in its order, with the service's part done by the test.
    await call("st_ensure_running");
    const myId = await call("st_my_id");
    await call("st_set_device_name", { name: "Portàtil" });
    const bearer = (await office.signIn()).accessToken.value;
    const identity = (await office.api("/devices/server-identity", { bearer })).json;
    await call("st_add_server_device", {
      deviceId: identity.deviceId,
      name: "Durnavel",
      addresses: identity.addresses,
    });
    assert.equal(
      (await office.api("/devices/claim", { method: "POST", bearer, body: { syncthingId: myId, name: "Portàtil" } }))
        .status,
      201,
    );
    const folder = path.join(home.root, "EMPRESES");
    await call("st_upsert_folder", {
      folderId: identity.folderId,
      label: identity.folderLabel,
      path: folder,
      serverDeviceId: identity.deviceId,
    });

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
