// Sign-in and set-up over HTTPS through the product's HTTP client: the program built for a service at an
// HTTPS address reaches the stand-in under that address's name, with a certificate of an authority made for
// this test. Without that authority the client refuses the server and the sign-in says it could not
// connect; with it, the user signs in (the address typed with spaces around it) and sets the computer up.
import assert from "node:assert/strict";
import path from "node:path";
import { after, before, test } from "node:test";
import { makeCertificate } from "../../tools/office/certificate.mjs";
import { DEMO, startOffice, tempDir } from "../office/stand_in.mjs";
import { invokeFromPage, launch, makeHome, screenshot, waitFor, waitForAppExit } from "./harness.mjs";
import { clickButton, reloadTo, signIn, textOf, waitForScreen, waitForText } from "./page_driver.mjs";

const HTTPS_APP = process.env.DURNAVEL_HTTPS_APP;
const SERVICE = new URL(process.env.DURNAVEL_HTTPS_SERVICE_BASE ?? "");

let office;
let officeState;
let certificates;
const homes = [];

before(async () => {
  certificates = tempDir("durnavel-office-tls-");
  officeState = tempDir();
  office = await startOffice({
    state: officeState.path,
    tls: makeCertificate(certificates.path, [SERVICE.hostname]),
  });
});

after(async () => {
  await office?.stop();
  officeState?.remove();
  certificates?.remove();
  homes.forEach((h) => h.remove());
});

// A home whose program sends the service's host to the stand-in, trusting `ca` when given.
function homeFor(ca) {
  const home = makeHome();
  homes.push(home);
  home.env.DURNAVEL_TEST_CONNECT_TO = `${SERVICE.hostname}:443:127.0.0.1:${office.port}`;
  if (ca) home.env.DURNAVEL_TEST_CA_FILE = ca;
  else delete home.env.DURNAVEL_TEST_CA_FILE;
  return home;
}

const logins = async () =>
  (await office.control("/log")).json.filter((entry) => entry.endpoint === "POST /auth/login");

test("an untrusted certificate is refused; a trusted one signs in and sets up over HTTPS", { timeout: 240_000 }, async () => {
  assert.ok(HTTPS_APP, "DURNAVEL_HTTPS_APP names the program built for the HTTPS service");
  assert.equal(SERVICE.protocol, "https:");

  let home = homeFor(null);
  let app = await launch({ home, binary: HTTPS_APP });
  try {
    const { driver } = app;
    // The keyring outlives each test: a session another test left there must not start this one signed in.
    await invokeFromPage(driver, "tokens_clear");
    await reloadTo(driver, "login");
    await signIn(driver, DEMO.email, DEMO.password);
    await waitForText(driver, "[role=alert]", "No s’ha pogut iniciar la sessió. Torna-ho a provar.");
    assert.deepEqual(await logins(), [], "no request got through");
  } finally {
    await app.close();
  }
  await waitForAppExit(home);

  home = homeFor(path.join(certificates.path, "ca.pem"));
  app = await launch({ home, binary: HTTPS_APP });
  try {
    const { driver } = app;
    await waitForScreen(driver, "login");
    await signIn(driver, `  ${DEMO.email} `, DEMO.password);
    await waitForScreen(driver, "setup");
    const [login] = await logins();
    assert.equal(login.body.email, DEMO.email, "the page sends the address trimmed");
    await clickButton(driver, "Comença");
    await waitFor(async () => (await textOf(driver, ".folder-button-path"))?.endsWith("EMPRESES"), 10_000, "the default folder");
    await clickButton(driver, "Següent");
    await waitForText(driver, "h1", "Ja està tot a punt!", 90_000);
    await screenshot(driver, "office-https-setup-done");

    const myId = (await invokeFromPage(driver, "st_my_id")).value;
    assert.ok((await office.control("/devices")).json.some((d) => d.syncthingId === myId), "the office knows this computer");
    const served = (await office.control("/log")).json.map((e) => `${e.endpoint} ${e.status}`);
    for (const call of ["GET /devices/server-identity 200", "POST /devices/claim 201"]) assert.ok(served.includes(call), call);
    await invokeFromPage(driver, "tokens_clear");
  } finally {
    await app.close();
  }
  await waitForAppExit(home);
});
