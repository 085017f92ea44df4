// A new version that dies 12 s into each start (after its page has loaded, at its first sync, say) is
// started again while on trial; after three failed starts the next one goes back to 0.11.1, which runs
// again and no longer takes that version from the feed.
import assert from "node:assert/strict";
import { readFileSync, readlinkSync } from "node:fs";
import path from "node:path";
import { test } from "node:test";
import { invokeFromPage, launch, sleep, waitFor, waitForAppExit } from "../window/harness.mjs";
import { NEXT_VERSION, endedAfterTests, runningVersionPid, trialRecord, updatedHome } from "./update_support.mjs";

const { homes, servers } = endedAfterTests();

test("a new version that dies at 12 s is rolled back after its failed starts and skipped from then on", async () => {
  const { home, root, launcher } = await updatedHome(homes, servers);
  const killed = [];
  const until = Date.now() + 180_000;
  while (runningVersionPid(home, "0.11.1") === null) {
    assert.ok(Date.now() < until, `0.11.1 never came back; killed ${killed.length} starts`);
    const pid = runningVersionPid(home, NEXT_VERSION);
    if (pid === null || killed.includes(pid)) {
      await sleep(100);
      continue;
    }
    // Each start is counted on disk before it runs on.
    await waitFor(() => trialRecord(root)?.starts === killed.length + 1 || runningVersionPid(home, "0.11.1") !== null, 10_000, "the start to be counted");
    if (runningVersionPid(home, "0.11.1") !== null) break;
    await sleep(12_000);
    process.kill(pid, "SIGABRT");
    killed.push(pid);
  }
  assert.equal(killed.length, 3, "three failed starts, then the previous version");
  assert.equal(readlinkSync(path.join(root, "current")), "versions/0.11.1");
  assert.equal(readFileSync(path.join(root, "rolled-back"), "utf8"), `${NEXT_VERSION}\n`);
  assert.equal(trialRecord(root), null);
  assert.match(home.log(), new RegExp(`update: ${NEXT_VERSION.replaceAll(".", "\\.")} ended 3 starts before working; going back to 0\\.11\\.1`));

  // 0.11.1 stays: started again by the user, it no longer installs the version that failed.
  await sleep(2_000);
  const back = runningVersionPid(home, "0.11.1");
  assert.ok(back, "0.11.1 runs on");
  process.kill(back, "SIGTERM");
  await waitForAppExit(home, 30_000);
  const app = await launch({ home, binary: launcher });
  try {
    assert.deepEqual(await invokeFromPage(app.driver, "plugin:app|version"), { ok: true, value: "0.11.1" });
    assert.deepEqual(await invokeFromPage(app.driver, "update_now"), { ok: true, value: null });
  } finally {
    await app.close();
  }
  assert.equal(readlinkSync(path.join(root, "current")), "versions/0.11.1");
});
