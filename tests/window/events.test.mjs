// Events to the page in the real window: a burst arrives whole and in order, and a page loaded anew starts
// without subscriptions yet receives events again once it subscribes.
import assert from "node:assert/strict";
import { after, test } from "node:test";
import { invokeFromPage, launch, makeHome, removeHomeAndEngines, waitFor } from "./harness.mjs";

const homes = [];
after(() => homes.forEach(removeHomeAndEngines));

const BURST = 400;

// Collects the drop events that reach the page in window.__seen (the x of each).
async function collectDrops(driver) {
  await driver.executeScript(
    `window.__seen = [];
     window.addEventListener("durnavel:event", (e) => { if (e.detail.event === "drag:drop") window.__seen.push(e.detail.payload.position.x); });`,
  );
}

async function subscribeToDrops(driver) {
  const subscribed = await invokeFromPage(driver, "plugin:event|listen", { event: "drag:drop" });
  assert.equal(subscribed.ok, true);
}

// Fires `count` drops from the page at once, without waiting between them; each emits one event.
async function burst(driver, from, count) {
  await driver.executeAsyncScript(
    `const [from, count, done] = arguments;
     const post = (i) => window.webkit.messageHandlers.durnavel.postMessage(
       JSON.stringify({ cmd: "automation:drop", args: { uris: ["file:///tmp/e"], x: i, y: 0 } }));
     Promise.all(Array.from({ length: count }, (_, k) => post(from + k))).then(() => done());`,
    from,
    count,
  );
}

const range = (from, count) => Array.from({ length: count }, (_, k) => from + k);

test("a burst of events reaches the page whole, in order, each once; a reloaded page must subscribe again", async () => {
  const home = makeHome();
  homes.push(home);
  const app = await launch({ home });
  try {
    const { driver } = app;
    await collectDrops(driver);
    await subscribeToDrops(driver);
    await burst(driver, 0, BURST);
    await waitFor(async () => (await driver.executeScript("return window.__seen.length")) >= BURST, 10_000, "the burst");
    await invokeFromPage(driver, "window_visible"); // a straggler, had there been one, is in the page by now
    assert.deepEqual(await driver.executeScript("return window.__seen"), range(0, BURST));

    await driver.navigate().refresh();
    await waitFor(async () => (await driver.executeScript("return document.readyState")) === "complete", 10_000, "the reload");
    await collectDrops(driver);
    await burst(driver, 0, 5);
    await invokeFromPage(driver, "window_visible");
    assert.deepEqual(await driver.executeScript("return window.__seen"), [], "the old page's subscription is gone");

    await subscribeToDrops(driver);
    await burst(driver, 10, 50);
    await waitFor(async () => (await driver.executeScript("return window.__seen.length")) >= 50, 10_000, "the second burst");
    assert.deepEqual(await driver.executeScript("return window.__seen"), range(10, 50));
  } finally {
    await app.close();
  }
});
