// A new version whose display goes away under its window (the X server ending at a log-out) ends as the
// session's end, not as a failed start: proven, it is kept; before its page could prove it, the start does
// not count. Either way nothing starts it again into a session that has ended.
import assert from "node:assert/strict";
import { test } from "node:test";
import { privateDisplay, waitFor } from "../window/harness.mjs";
import { NEXT_VERSION, alive, endedAfterTests, logLine, relaunchScriptPids, runningVersionPid, trialRecord, updatedHome } from "./update_support.mjs";

const { homes, servers } = endedAfterTests();

// The new version on a display of its own, its first start counted; answers what `updatedHome` does, the
// display, and the new version's process.
async function onOwnDisplay() {
  const x = await privateDisplay(process.env);
  const updated = await updatedHome(homes, servers, { DISPLAY: x.display });
  const pid = runningVersionPid(updated.home, NEXT_VERSION);
  await waitFor(() => trialRecord(updated.root)?.starts === 1, 10_000, "the first start to be counted");
  return { ...updated, x, pid };
}

async function displayEnds({ home, x, pid }) {
  await x.end();
  await waitFor(() => !alive(pid), 20_000, "the new version to end with its display");
  assert.match(home.log(), /lost the display :\d+ \(.*\); the session has ended/);
  await waitFor(() => relaunchScriptPids(home).length === 0, 10_000, "the script that started it to end");
  assert.equal(runningVersionPid(home, NEXT_VERSION), null, "started again after the session's end");
}

test("a proven version whose display ends is kept", async () => {
  const started = await onOwnDisplay();
  const { home, root } = started;
  await waitFor(() => logLine(`update: ${NEXT_VERSION} proved itself`).test(home.log()), 90_000, "the page's proof");
  await displayEnds(started);
  assert.equal(trialRecord(root), null);
  assert.match(home.log(), logLine(`update: ${NEXT_VERSION} works and ended cleanly; keeping it`));
});

test("a version whose display ends before its page could prove it does not count the start", async () => {
  const started = await onOwnDisplay();
  await displayEnds(started);
  assert.deepEqual(trialRecord(started.root), { version: NEXT_VERSION, previous: "0.11.1", starts: 0 });
  assert.match(started.home.log(), logLine(`update: ${NEXT_VERSION} ended by request before it could prove itself`));
});
