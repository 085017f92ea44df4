// A new version whose window's thread blocks 5 s into every start, its page loaded, is never kept: the page's
// request to confirm it after a minute finds no thread to answer it. Log-out's SIGTERM still ends it, without
// that thread, and the start stays counted: the next start is its second.
import assert from "node:assert/strict";
import { test } from "node:test";
import { sleep, waitFor } from "../window/harness.mjs";
import { NEXT_VERSION, alive, endedAfterTests, logLine, nextStart, runningVersionPid, trialRecord, updatedHome } from "./update_support.mjs";

const { homes, servers } = endedAfterTests();

test("a version whose window freezes is not kept, and SIGTERM still ends it", async () => {
  const { home, root } = await updatedHome(homes, servers, { DURNAVEL_TEST_FAULT: "freeze-window-at=5" });
  const first = runningVersionPid(home, NEXT_VERSION);
  await waitFor(() => trialRecord(root)?.starts === 1, 10_000, "the first start to be counted");
  await sleep(80_000); // past the minute after which the page asks to confirm it
  assert.deepEqual(trialRecord(root), { version: NEXT_VERSION, previous: "0.11.1", starts: 1 });
  assert.doesNotMatch(home.log(), logLine(`update: ${NEXT_VERSION} proved itself`));
  assert.doesNotMatch(home.log(), logLine(`update: ${NEXT_VERSION} works`));

  process.kill(first, "SIGTERM");
  await waitFor(() => !alive(first), 20_000, "the frozen version to end on SIGTERM");
  assert.match(home.log(), /the window's thread did not take up the request to end within 5s; ending/);
  // Ended without its window's thread, it did not end cleanly: started again, the start counts as failed.
  await nextStart(home, [first]);
  await waitFor(() => trialRecord(root)?.starts === 2, 10_000, "the second start to be counted");
});
