// While the window is hidden the page stops asking the office's service anything. Real window, real engine,
// the office's stand-in and its request log; two minutes of real time.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { after, test } from "node:test";
import { launch, makeHome, removeHomeAndEngines, sleep, waitFor, xWindowState } from "./harness.mjs";
import { enterMainWithOffice, startStandIn } from "./screen.mjs";

const TITLE = "Durnavel Sync";
const closeScript = path.join(path.dirname(fileURLToPath(import.meta.url)), "x11_close.py");

const cleanups = [];
after(async () => {
  for (const cleanup of cleanups.reverse()) await cleanup();
});

const mapped = () => xWindowState(TITLE).mapped;

test("hidden for two minutes, the page sends the service nothing", { timeout: 280_000 }, async () => {
  const office = await startStandIn(cleanups);
  // A batch about to leave keeps the page asking every two seconds while it is shown (the service's clock
  // held, so that it stays due instead of going out).
  const file = "/Forn Sala/Balanç de situació.txt";
  const { fileId } = (await office.records([file]))[file];
  assert.equal((await office.office.control("/clock", { method: "PUT", body: { running: false } })).status, 204);
  const batch = {
    workspaceId: "ws-forn-sala",
    startedAt: new Date().toISOString(),
    dueAt: new Date(Date.now() + 3_000).toISOString(),
    files: [{ fileId, path: file }],
  };
  assert.equal((await office.office.control("/waiting", { method: "POST", body: batch })).status, 204);
  const home = makeHome();
  cleanups.push(() => removeHomeAndEngines(home));
  const app = await launch({ home });
  const { driver } = app;
  const requests = async () => (await office.log()).filter((e) => !e.path.startsWith("/__office"));
  try {
    await enterMainWithOffice(driver, home, office.office);
    await waitFor(mapped, 10_000, "the window shown");
    await office.office.control("/log", { method: "DELETE" });
    await sleep(6_000);
    const shown = (await requests()).filter((e) => e.endpoint === "GET /sync/waiting");
    assert.ok(shown.length >= 2, `shown, the batches are asked for every two seconds (${shown.length} in 6 s)`);

    execFileSync("python3", [closeScript, TITLE]);
    await waitFor(() => !mapped(), 10_000, "the window to hide");
    // A request already under way when the window hid may still land: start counting after it.
    await sleep(1_000);
    await office.office.control("/log", { method: "DELETE" });
    await sleep(120_000);
    const hidden = await requests();
    assert.deepEqual(
      hidden.map((e) => `${e.at} ${e.method} ${e.path}`),
      [],
      "nothing is asked of the service while the window is hidden",
    );

  } finally {
    await app.close();
    await office.office.stop();
  }
});
