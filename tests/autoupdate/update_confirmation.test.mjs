// A new version killed 2 s into its first start (by the out-of-memory killer, say) is started again; its page
// proves it a minute later, and quit by the user after that, it is kept: nothing is rolled back, and a later
// crash is no failed start any more.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, readlinkSync } from "node:fs";
import path from "node:path";
import { test } from "node:test";
import { sleep, waitFor, waitForAppExit } from "../window/harness.mjs";
import { NEXT_VERSION, endedAfterTests, logLine, nextStart, runningVersionPid, trialRecord, updatedHome } from "./update_support.mjs";

const { homes, servers } = endedAfterTests();

test("a new version killed once at 2 s, then working, is kept", async () => {
  const { home, root, launcher } = await updatedHome(homes, servers);
  const first = runningVersionPid(home, NEXT_VERSION);
  await waitFor(() => trialRecord(root)?.starts === 1, 10_000, "the first start to be counted");
  await sleep(2_000);
  process.kill(first, "SIGKILL");

  const second = await nextStart(home, [first]);
  await waitFor(() => trialRecord(root)?.starts === 2, 10_000, "the second start to be counted");
  await waitFor(() => logLine(`update: ${NEXT_VERSION} proved itself`).test(home.log()), 120_000, "the page's proof");
  assert.equal(runningVersionPid(home, NEXT_VERSION), second, "it runs on");
  process.kill(second, "SIGTERM");
  await waitForAppExit(home, 20_000);
  assert.match(home.log(), logLine(`update: ${NEXT_VERSION} works and ended cleanly; keeping it`));
  assert.equal(trialRecord(root), null);
  assert.equal(runningVersionPid(home, "0.11.1"), null);
  assert.equal(readlinkSync(path.join(root, "current")), `versions/${NEXT_VERSION}`);
  assert.ok(!existsSync(path.join(root, "rolled-back")));

  // Kept, a later crash is no longer a failed start: nothing is counted or rolled back.
  execFileSync("sh", ["-c", `"${launcher}" >/dev/null 2>&1 &`], { env: home.env });
  const third = await nextStart(home, [first, second]);
  await sleep(3_000);
  process.kill(third, "SIGABRT");
  await waitForAppExit(home, 30_000);
  assert.equal(trialRecord(root), null);
  assert.equal(readlinkSync(path.join(root, "current")), `versions/${NEXT_VERSION}`);
  assert.equal(home.log().match(/on trial, start/g).length, 2, "the kept version's start was not counted");
});
