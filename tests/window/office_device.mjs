// This computer set up as a device of the office stand-in, through the application's own commands in the
// order of the device set-up, with the service's part done by the test.
import assert from "node:assert/strict";
import { invokeFromPage, launch, makeHome, removeHomeAndEngines } from "./harness.mjs";
import { startOffice, tempDir } from "../office/stand_in.mjs";

// A syncthing device ID for the 32 bytes `bytes`, as the engine writes it: base32 without padding, a Luhn
// check letter after each 13, dashes after each 7.
export function deviceIdOf(bytes) {
  const alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
  let bits = "";
  for (const byte of bytes) bits += byte.toString(2).padStart(8, "0");
  bits = bits.padEnd(Math.ceil(bits.length / 5) * 5, "0");
  let plain = "";
  for (let i = 0; i < bits.length; i += 5) plain += alphabet[parseInt(bits.slice(i, i + 5), 2)];
  const check = (group) => {
    let sum = 0;
    [...group].forEach((letter, i) => {
      const addend = alphabet.indexOf(letter) * (i % 2 === 0 ? 1 : 2);
      sum += Math.floor(addend / 32) + (addend % 32);
    });
    return alphabet[(32 - (sum % 32)) % 32];
  };
  let checked = "";
  for (let i = 0; i < 52; i += 13) checked += plain.slice(i, i + 13) + check(plain.slice(i, i + 13));
  return checked.match(/.{7}/g).join("-");
}

export const commandCaller = (driver) => async (name, args) => {
  const answer = await invokeFromPage(driver, name, args);
  assert.equal(answer.ok, true, `${name}: ${JSON.stringify(answer.value)}`);
  return answer.value;
};

// Sets the engine up to sync `folder` with the office's file server; answers the server's identity.
export async function joinOffice(driver, office, folder) {
  const call = commandCaller(driver);
  await call("st_ensure_running");
  const myId = await call("st_my_id");
  await call("st_set_device_name", { name: "Portàtil" });
  const bearer = (await office.signIn()).accessToken.value;
  const identity = (await office.api("/devices/server-identity", { bearer })).json;
  await call("st_add_server_device", { deviceId: identity.deviceId, name: "Durnavel", addresses: identity.addresses });
  const claim = await office.api("/devices/claim", { method: "POST", bearer, body: { syncthingId: myId, name: "Portàtil" } });
  assert.equal(claim.status, 201);
  await call("st_upsert_folder", {
    folderId: identity.folderId,
    label: identity.folderLabel,
    path: folder,
    serverDeviceId: identity.deviceId,
  });
  return identity;
}

// The stand-in and the application in a home of their own; their removal goes onto `cleanups`. `officeArgs`
// go to the stand-in (["--port", OFFICE_PORT] where the page must reach it).
export async function startOfficeAndApp(cleanups, officeArgs = []) {
  const state = tempDir();
  const office = await startOffice({ state: state.path, args: officeArgs });
  cleanups.push(
    () => state.remove(),
    () => office.stop(),
  );
  const home = makeHome();
  // The window's end leaves its engine running (a later start adopts it): the test ends it.
  cleanups.push(() => removeHomeAndEngines(home));
  const app = await launch({ home });
  return { office, home, app };
}
