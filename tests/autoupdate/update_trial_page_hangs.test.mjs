// A new version whose page hangs after its proof (its web process stopped, the window's thread answering
// still) is not kept when its keeping time comes: the page must answer a round trip through the web view.
// Once the page answers again, the next ask keeps it. The build one version ahead is kept after 90 s here
// instead of ten minutes (DURNAVEL_TEST_KEEP_AFTER), so that the test need not wait the while.
import assert from "node:assert/strict";
import { test } from "node:test";
import { waitFor } from "../window/harness.mjs";
import { NEXT_VERSION, alive, endedAfterTests, logLine, runningVersionPid, trialRecord, updatedHome, webProcessesOf } from "./update_support.mjs";

const { homes, servers } = endedAfterTests();

test("a version whose page hangs after its proof is not kept until its page answers again", async () => {
  const { home, root } = await updatedHome(homes, servers, { DURNAVEL_TEST_KEEP_AFTER: "90" });
  const pid = runningVersionPid(home, NEXT_VERSION);
  await waitFor(() => trialRecord(root)?.starts === 1, 10_000, "the first start to be counted");
  await waitFor(() => logLine(`update: ${NEXT_VERSION} proved itself`).test(home.log()), 90_000, "the page's proof");
  const stopped = webProcessesOf(pid);
  assert.ok(stopped.length > 0, "the page's web process is found");
  stopped.forEach((p) => process.kill(p, "SIGSTOP"));
  try {
    await waitFor(
      () => logLine(`update: ${NEXT_VERSION} proved itself, but its page does not answer; not keeping it`).test(home.log()),
      60_000,
      "the keep's ask to go unanswered",
    );
    assert.deepEqual(trialRecord(root), { version: NEXT_VERSION, previous: "0.11.1", starts: 1 }, "kept with its page hung");
    assert.doesNotMatch(home.log(), logLine(`update: ${NEXT_VERSION} works`));
    assert.ok(alive(pid), "the program runs on");
  } finally {
    stopped.forEach((p) => process.kill(p, "SIGCONT"));
  }
  await waitFor(() => logLine(`update: ${NEXT_VERSION} works; keeping it`).test(home.log()), 90_000, "the next ask to keep it");
  assert.equal(trialRecord(root), null);
  assert.equal(runningVersionPid(home, NEXT_VERSION), pid, "it runs on");
});
