// A new version killed 2 s into its first start (by the out-of-memory killer, say) is started again and,
// having run a minute with its page loaded, confirms itself: it is kept, and nothing is rolled back.
import assert from "node:assert/strict";
import { existsSync, readlinkSync } from "node:fs";
import path from "node:path";
import { test } from "node:test";
import { sleep, waitFor, waitForAppExit } from "../window/harness.mjs";
import { NEXT_VERSION, endedAfterTests, runningVersionPid, trialRecord, updatedHome } from "./update_support.mjs";

const { homes, servers } = endedAfterTests();

test("a new version killed once at 2 s, then working, is kept", async () => {
  const { home, root } = await updatedHome(homes, servers);
  const first = runningVersionPid(home, NEXT_VERSION);
  await waitFor(() => trialRecord(root)?.starts === 1, 10_000, "the first start to be counted");
  await sleep(2_000);
  process.kill(first, "SIGKILL");

  await waitFor(() => {
    const pid = runningVersionPid(home, NEXT_VERSION);
    return pid !== null && pid !== first;
  }, 30_000, "the new version to start again");
  const second = runningVersionPid(home, NEXT_VERSION);
  await waitFor(() => trialRecord(root)?.starts === 2, 10_000, "the second start to be counted");
  await waitFor(() => trialRecord(root) === null, 120_000, "the new version to confirm itself");
  assert.match(home.log(), new RegExp(`update: ${NEXT_VERSION.replaceAll(".", "\\.")} works; keeping it`));
  assert.equal(runningVersionPid(home, NEXT_VERSION), second, "it runs on");
  assert.equal(runningVersionPid(home, "0.11.1"), null);
  assert.equal(readlinkSync(path.join(root, "current")), `versions/${NEXT_VERSION}`);
  assert.ok(!existsSync(path.join(root, "rolled-back")));

  // Confirmed, a later crash is no longer a failed start: nothing starts it again or rolls it back.
  process.kill(second, "SIGABRT");
  await waitForAppExit(home, 30_000);
  await sleep(3_000);
  assert.equal(runningVersionPid(home, NEXT_VERSION), null);
  assert.equal(readlinkSync(path.join(root, "current")), `versions/${NEXT_VERSION}`);
});
