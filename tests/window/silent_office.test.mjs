// An office that never answers, in the real window through the product's HTTP client: sign-in and the
// set-up leave their busy state within the half minute a person waits, with their Catalan texts and never
// the client's English. Screenshots of the failure texts in light (sign-in) and dark (set-up).
import assert from "node:assert/strict";
import { after, test } from "node:test";
import { invokeFromPage, launch, makeHome, screenshot, waitFor } from "./harness.mjs";
import { clickButton, reloadTo, signIn, textOf, waitForScreen, waitForText } from "./page_driver.mjs";
import { startStandIn } from "./screen.mjs";
import { DEMO } from "../office/stand_in.mjs";

const cleanups = [];
after(async () => {
  for (const cleanup of cleanups.reverse()) await cleanup();
});

const LIMIT_MS = 30_000;
const submitDisabled = (driver) => driver.executeScript("return document.querySelector('button[type=submit]')?.disabled");

test("a silent office: sign-in (light) and set-up (dark) end with their own texts", { timeout: 240_000 }, async () => {
  const { office } = await startStandIn(cleanups);
  const hang = (endpoint) => office.control("/failures", { method: "POST", body: { endpoint, hang: true, times: 1 } });

  for (const scheme of ["light", "dark"]) {
    const home = makeHome();
    if (scheme === "dark") home.env.GTK_THEME = "Adwaita:dark";
    cleanups.push(() => home.remove());
    const app = await launch({ home });
    const { driver } = app;
    try {
      await invokeFromPage(driver, "tokens_clear");
      await reloadTo(driver, "login");
      if (scheme === "light") {
        await hang("POST /auth/login");
        const started = Date.now();
        await signIn(driver, DEMO.email, DEMO.password);
        await waitFor(async () => (await submitDisabled(driver)) === true, 5_000, "busy");
        await waitForText(driver, "[role=alert]", "No s’ha pogut iniciar la sessió. Torna-ho a provar.", LIMIT_MS + 10_000);
        const took = Date.now() - started;
        assert.ok(took >= LIMIT_MS - 1_000 && took < LIMIT_MS + 10_000, `ended after ${took} ms`);
        assert.equal(await submitDisabled(driver), false, "the form is usable again");
        await screenshot(driver, `silent-office-sign-in-${scheme}`);
        continue;
      }
      await signIn(driver, DEMO.email, DEMO.password);
      await waitForScreen(driver, "setup");
      await clickButton(driver, "Comença");
      await waitFor(async () => (await textOf(driver, ".folder-button-path"))?.endsWith("EMPRESES"), 10_000, "the default folder");
      await hang("GET /devices/server-identity");
      const started = Date.now();
      await clickButton(driver, "Següent");
      await waitForText(driver, "h1", "Ho estem configurant…", 10_000);
      await waitForText(driver, ".setup-error", "No s’ha pogut completar l’operació. Torna-ho a provar.", LIMIT_MS + 20_000);
      const took = Date.now() - started;
      assert.ok(took < LIMIT_MS + 20_000, `ended after ${took} ms`);
      assert.equal(await textOf(driver, "h1"), "Tria una carpeta");
      await screenshot(driver, `silent-office-set-up-${scheme}`);
    } finally {
      // The keyring outlives this test: the tokens of the signed-in run must not start the next test signed in.
      await invokeFromPage(driver, "tokens_clear").catch(() => {});
      await app.close();
    }
  }
});
