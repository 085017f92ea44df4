// A new version whose page proves it and goes on answering is kept once it has run its keeping time, while
// it runs: no quit is needed. The build one version ahead is kept after 90 s here instead of ten minutes
// (DURNAVEL_TEST_KEEP_AFTER); the ten minutes themselves are the unit tests' (update_trial_start_test).
import assert from "node:assert/strict";
import { readlinkSync } from "node:fs";
import path from "node:path";
import { test } from "node:test";
import { waitFor } from "../window/harness.mjs";
import { NEXT_VERSION, endedAfterTests, logLine, runningVersionPid, trialRecord, updatedHome } from "./update_support.mjs";

const { homes, servers } = endedAfterTests();

test("a version whose page proves it and goes on answering is kept while it runs", async () => {
  const { home, root } = await updatedHome(homes, servers, { DURNAVEL_TEST_KEEP_AFTER: "90" });
  const pid = runningVersionPid(home, NEXT_VERSION);
  await waitFor(() => trialRecord(root)?.starts === 1, 10_000, "the first start to be counted");
  await waitFor(() => logLine(`update: ${NEXT_VERSION} proved itself`).test(home.log()), 90_000, "the page's proof");
  assert.deepEqual(trialRecord(root), { version: NEXT_VERSION, previous: "0.11.1", starts: 1 }, "kept at the proof");
  await waitFor(() => logLine(`update: ${NEXT_VERSION} works; keeping it`).test(home.log()), 60_000, "the keep");
  assert.doesNotMatch(home.log(), /its page does not answer/);
  assert.equal(trialRecord(root), null);
  assert.equal(runningVersionPid(home, NEXT_VERSION), pid, "it runs on");
  assert.equal(readlinkSync(path.join(root, "current")), `versions/${NEXT_VERSION}`);
});
