// A new version whose window's thread blocks 5 s into every start, its page loaded, is never kept: the page's
// request to confirm it after a minute finds no thread to answer it. Log-out's SIGTERM still ends it, without
// that thread; the end was asked for, so nothing starts it again into a session that is ending, and the
// start counts as failed only when the page had had its chance to prove it.
import assert from "node:assert/strict";
import { test } from "node:test";
import { sleep, waitFor } from "../window/harness.mjs";
import { NEXT_VERSION, alive, endedAfterTests, logLine, relaunchScriptPids, runningVersionPid, trialRecord, updatedHome } from "./update_support.mjs";

const { homes, servers } = endedAfterTests();

// SIGTERM to the frozen version `pid`: it ends without its window's thread, and it is not started again.
async function logOut(home, pid) {
  process.kill(pid, "SIGTERM");
  await waitFor(() => !alive(pid), 20_000, "the frozen version to end on SIGTERM");
  assert.match(home.log(), /the window's thread did not take up the request to end within 5s; ending/);
  await waitFor(() => relaunchScriptPids(home).length === 0, 10_000, "the script that started it to end");
  assert.equal(runningVersionPid(home, NEXT_VERSION), null, "started again after log-out");
}

test("a version whose window freezes is not kept, and SIGTERM still ends it", async () => {
  const { home, root } = await updatedHome(homes, servers, { DURNAVEL_TEST_FAULT: "freeze-window-at=5" });
  const first = runningVersionPid(home, NEXT_VERSION);
  await waitFor(() => trialRecord(root)?.starts === 1, 10_000, "the first start to be counted");
  await sleep(95_000); // past the minute after which the page asks to confirm it, and past its grace
  assert.deepEqual(trialRecord(root), { version: NEXT_VERSION, previous: "0.11.1", starts: 1 });
  assert.doesNotMatch(home.log(), logLine(`update: ${NEXT_VERSION} proved itself`));
  assert.doesNotMatch(home.log(), logLine(`update: ${NEXT_VERSION} works`));

  await logOut(home, first);
  // It had its chance to prove itself: the start stays counted as failed.
  assert.deepEqual(trialRecord(root), { version: NEXT_VERSION, previous: "0.11.1", starts: 1 });
  assert.match(home.log(), logLine(`update: ${NEXT_VERSION} ended without proving itself; the start counts as failed`));
});

test("a frozen version ended by log-out before its page could prove it does not count the start", async () => {
  const { home, root } = await updatedHome(homes, servers, { DURNAVEL_TEST_FAULT: "freeze-window-at=5" });
  const first = runningVersionPid(home, NEXT_VERSION);
  await waitFor(() => trialRecord(root)?.starts === 1, 10_000, "the first start to be counted");
  await sleep(8_000); // frozen by now

  await logOut(home, first);
  assert.deepEqual(trialRecord(root), { version: NEXT_VERSION, previous: "0.11.1", starts: 0 });
  assert.match(home.log(), logLine(`update: ${NEXT_VERSION} ended by request before it could prove itself`));
});
