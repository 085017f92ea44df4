// Reading and driving the page's screens from window tests.
import { invokeFromPage, waitFor } from "./harness.mjs";
import { DEMO } from "../office/stand_in.mjs";

// The screen drawn by a page loaded after the last reload (null while one is under way or on any failure).
export const screenOf = (driver) =>
  driver
    .executeScript("return window.__beforeReload ? null : document.querySelector('.app-root')?.dataset.screen ?? null")
    .catch(() => null);

export const textOf = (driver, selector) =>
  driver
    .executeScript(`return document.querySelector(${JSON.stringify(selector)})?.textContent ?? null`)
    .catch(() => null);

export const waitForScreen = (driver, screen, ms = 20_000) =>
  waitFor(async () => (await screenOf(driver)) === screen, ms, `the ${screen} screen`);

export const waitForText = (driver, selector, text, ms = 20_000) =>
  waitFor(async () => (await textOf(driver, selector)) === text, ms, `"${text}" in ${selector}`);

export async function reloadTo(driver, screen) {
  await driver.executeScript("window.__beforeReload = true; location.reload()");
  await waitForScreen(driver, screen);
}

// Types the e-mail and password as a user would (React sees the input events) and submits.
export async function signIn(driver, email, password) {
  await driver.executeScript(
    `const set = (el, v) => { Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(el, v);
       el.dispatchEvent(new Event("input", { bubbles: true })); };
     set(document.querySelector("input[type=email]"), arguments[0]);
     set(document.querySelector("input[type=password]"), arguments[1]);
     document.querySelector("button[type=submit]").click();`,
    email,
    password,
  );
}

export const clickButton = (driver, text) =>
  driver.executeScript(
    "[...document.querySelectorAll('button')].find((b) => b.textContent === arguments[0]).click()",
    text,
  );

// Presses the button labelled `label` inside the element that `scope` selects.
export const clickIn = (driver, scope, label) =>
  driver.executeScript(
    `[...document.querySelectorAll(arguments[0] + " button")].find((b) => b.textContent === arguments[1]).click()`,
    scope,
    label,
  );

// The synchronisation state the main screen shows ("none" before the first overview), or null without one.
// A point a third of the way into the list row of `key` (its data-select-key), for the real mouse.
export const rowCenter = (driver, key) =>
  driver.executeScript(
    `const row = [...document.querySelectorAll("[data-select-key]")].find((r) => r.dataset.selectKey === arguments[0]);
     const r = row.getBoundingClientRect();
     return { x: Math.round(r.left + r.width / 3), y: Math.round(r.top + r.height / 2) };`,
    key,
  );

export const stateOf = (driver) =>
  driver
    .executeScript("return document.querySelector('[data-state]')?.dataset.state ?? null")
    .catch(() => null);

// Signs in and goes on to the set-up's folder choice; answers the folder proposed.
export async function toFolderChoice(driver) {
  await invokeFromPage(driver, "tokens_clear");
  await reloadTo(driver, "login");
  await signIn(driver, DEMO.email, DEMO.password);
  await waitForScreen(driver, "setup");
  await clickButton(driver, "Comença");
  await waitFor(async () => (await textOf(driver, ".folder-button-path"))?.endsWith("EMPRESES"), 10_000, "the default folder");
  return textOf(driver, ".folder-button-path");
}

// Signs in and sets this computer up to the main screen; answers the chosen folder.
export async function setUp(driver) {
  const folder = await toFolderChoice(driver);
  await clickButton(driver, "Següent");
  await waitForText(driver, "h1", "Ja està tot a punt!", 90_000);
  await clickButton(driver, "Obre Durnavel Sync");
  await waitForScreen(driver, "main");
  return folder;
}
