// A new version that crashes 80 s into every start, after its page has proved it at the minute, is not kept
// by that proof: a crash before it has run a while still counts, so it is started again as its second start
// (and after its third failed one it goes back, as update_rollback shows).
import assert from "node:assert/strict";
import { test } from "node:test";
import { waitFor } from "../window/harness.mjs";
import { NEXT_VERSION, alive, endedAfterTests, logLine, nextStart, runningVersionPid, trialRecord, updatedHome } from "./update_support.mjs";

const { homes, servers } = endedAfterTests();

test("a version crashing after its proof still counts the crash", async () => {
  const { home, root } = await updatedHome(homes, servers, { DURNAVEL_TEST_FAULT: "crash-at=80" });
  const first = runningVersionPid(home, NEXT_VERSION);
  await waitFor(() => trialRecord(root)?.starts === 1, 10_000, "the first start to be counted");
  await waitFor(() => logLine(`update: ${NEXT_VERSION} proved itself`).test(home.log()), 90_000, "the page's proof");
  await waitFor(() => !alive(first), 30_000, "the crash at 80 s");
  assert.doesNotMatch(home.log(), logLine(`update: ${NEXT_VERSION} works; keeping it`));
  await nextStart(home, [first]);
  await waitFor(() => trialRecord(root)?.starts === 2, 10_000, "the second start to be counted");
  assert.deepEqual(trialRecord(root), { version: NEXT_VERSION, previous: "0.11.1", starts: 2 });
});
