// A new version whose page never loads (its web process ends each time it starts) is never kept, although
// the user opening it again makes the 3 s watchdog show the window "anyway": only the page's own request
// proves a version. Quit by the user after the page had its chance, the start counts as failed.
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import { test } from "node:test";
import { sleep, waitFor, waitForAppExit } from "../window/harness.mjs";
import { NEXT_VERSION, endedAfterTests, logLine, nextStart, runningVersionPid, trialRecord, updatedHome } from "./update_support.mjs";

const { homes, servers } = endedAfterTests();

test("a version whose page never loads is not kept when the watchdog shows its window", async () => {
  const { home, root, launcher } = await updatedHome(homes, servers, { DURNAVEL_TEST_FAULT: "page-never-loads" });
  const began = Date.now();
  const first = runningVersionPid(home, NEXT_VERSION);
  await waitFor(() => trialRecord(root)?.starts === 1, 10_000, "the first start to be counted");
  // The user starts it again: the running one is asked to show its window, the page is not ready.
  const second = spawnSync(launcher, [], { env: home.env, encoding: "utf8", timeout: 20_000 });
  assert.equal(second.status, 0, `the second start: ${second.error ?? ""} ${second.signal ?? ""} ${second.stderr}`);
  await waitFor(() => /window: webview not ready after 3s; showing anyway/.test(home.log()), 20_000, "the watchdog");
  await sleep(Math.max(0, 100_000 - (Date.now() - began))); // past the minute and its grace
  assert.deepEqual(trialRecord(root), { version: NEXT_VERSION, previous: "0.11.1", starts: 1 });
  assert.doesNotMatch(home.log(), logLine(`update: ${NEXT_VERSION} proved itself`));
  assert.doesNotMatch(home.log(), logLine(`update: ${NEXT_VERSION} works`));

  // The user quits it: a clean end, but one that never proved itself counts as failed.
  process.kill(first, "SIGTERM");
  await waitForAppExit(home, 20_000);
  assert.match(home.log(), logLine(`update: ${NEXT_VERSION} ended without proving itself; the start counts as failed`));
  assert.deepEqual(trialRecord(root), { version: NEXT_VERSION, previous: "0.11.1", starts: 1 });
  execFileSync("sh", ["-c", `"${launcher}" >/dev/null 2>&1 &`], { env: home.env });
  await nextStart(home, [first]);
  await waitFor(() => trialRecord(root)?.starts === 2, 10_000, "the second start to be counted");
});
