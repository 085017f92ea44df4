// The waiting batches' poll in the real window against the office's stand-in: while the answers stay the same,
// the poll moves to every 2 s once a batch comes within 15 s of its due time and keeps it past due, so that a
// batch the office has sent leaves the screen within seconds.
import assert from "node:assert/strict";
import { after, test } from "node:test";
import { launch, makeHome, removeHomeAndEngines, sleep, waitFor } from "./harness.mjs";
import { enterMainWithOffice, startStandIn } from "./screen.mjs";

const cleanups = [];
after(async () => {
  for (const cleanup of cleanups.reverse()) await cleanup();
});

const MODEL = "/Fusteria Puig SL/Model 303 - 3T.txt";
const TITLE = "Per enviar a Fusteria Puig SL";

const cardStatus = (driver) =>
  driver.executeScript(
    `return [...document.querySelectorAll(".batch-card")]
       .find((c) => c.querySelector(".batch-title")?.textContent === arguments[0])
       ?.querySelector(".batch-status")?.textContent ?? null`,
    TITLE,
  );

test("the waiting poll follows the clock while the answers stay the same", { timeout: 240_000 }, async () => {
  const office = await startStandIn(cleanups);
  const { fileId } = (await office.records([MODEL]))[MODEL];
  const home = makeHome();
  cleanups.push(() => removeHomeAndEngines(home));
  const app = await launch({ home });
  const { driver } = app;
  try {
    await enterMainWithOffice(driver, home, office.office);
    // Due far enough ahead for the page's 20 s poll to see the batch first while it is not yet due soon.
    const due = Date.now() + 45_000;
    await office.office.control("/waiting", {
      method: "POST",
      body: {
        workspaceId: "ws-fusteria-puig",
        startedAt: new Date().toISOString(),
        dueAt: new Date(due).toISOString(),
        files: [{ fileId, path: MODEL, addedBy: "Anna Vidal", addedAt: new Date().toISOString() }],
      },
    });
    // The office sends the batch only when the test says: it stays past due meanwhile.
    assert.equal((await office.office.control("/clock", { method: "PUT", body: { running: false } })).status, 204);
    await waitFor(async () => (await cardStatus(driver)) !== null, 25_000, "the card");
    assert.ok(Date.now() < due - 16_000, "the batch was first seen while not yet due soon");
    const polls = async () =>
      (await office.log()).filter((e) => e.endpoint === "GET /sync/waiting").map((e) => Date.parse(e.at));

    // Within 15 s of its due time and past it, with answers that do not change: every 2 s.
    const from = due - 15_000 + 1_000;
    const until = due + 6_000;
    await sleep(until + 500 - Date.now());
    const near = (await polls()).filter((at) => at >= from - 2_500 && at <= until);
    const gaps = near.slice(1).map((at, i) => at - near[i]);
    assert.ok(near.length >= 8, `polls between ${from} and ${until}: ${near.length}`);
    assert.ok(Math.max(...gaps) <= 3_500, `gaps between polls: ${gaps.join(", ")} ms`);
    assert.equal(await cardStatus(driver), "S’està enviant…");

    // The office sends it: the card goes at the next poll.
    await office.office.control("/tick", { method: "POST" });
    const sentAt = Date.now();
    assert.deepEqual((await office.waiting()).map((b) => b.workspaceId), ["ws-forn-sala"], "the batch went out");
    await waitFor(async () => (await cardStatus(driver)) === null, 10_000, "the sent batch to leave the screen");
    assert.ok(Date.now() - sentAt <= 5_000, `the card stayed ${Date.now() - sentAt} ms`);
  } finally {
    await app.close();
  }
});
