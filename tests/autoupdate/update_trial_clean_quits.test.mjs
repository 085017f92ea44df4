// A working new version ended by the user within its first minute, three times (log-out's SIGTERM, the page's
// "Surt", SIGTERM again), is not rolled back: a start that ends because the user asked counts neither way.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readlinkSync } from "node:fs";
import path from "node:path";
import { test } from "node:test";
import { launch, sleep, waitFor, waitForAppExit } from "../window/harness.mjs";
import { NEXT_VERSION, endedAfterTests, logLine, nextStart, runningVersionPid, trialRecord, updatedHome } from "./update_support.mjs";

const { homes, servers } = endedAfterTests();

test("three quits within the first minute do not roll a version back", async () => {
  const { home, root, launcher } = await updatedHome(homes, servers);
  const ended = [];
  const startInBackground = () => execFileSync("sh", ["-c", `"${launcher}" >/dev/null 2>&1 &`], { env: home.env });
  for (const quit of ["SIGTERM", "Surt", "SIGTERM"]) {
    let app = null;
    if (quit === "Surt") app = await launch({ home, binary: launcher });
    else if (ended.length > 0) startInBackground();
    const pid = await nextStart(home, ended);
    // Each start is counted as it begins: the one before it did not count.
    await waitFor(() => trialRecord(root)?.starts === 1, 10_000, `start ${ended.length + 1} to be counted as the first`);
    await sleep(5_000);
    if (app) {
      // The application may be gone before the driver hears back from the script.
      await app.driver
        .executeScript("window.webkit.messageHandlers.durnavel.postMessage(JSON.stringify({ cmd: 'plugin:process|exit', args: { code: 0 } }))")
        .catch(() => undefined);
    } else {
      process.kill(pid, "SIGTERM");
    }
    await waitForAppExit(home, 20_000);
    await app?.close();
    ended.push(pid);
    assert.equal(trialRecord(root)?.starts, 0, `quit ${ended.length} (${quit}) does not count`);
  }
  assert.equal(home.log().match(logLine(`update: ${NEXT_VERSION} ended by request before it could prove itself; this start does not count`)).length > 0, true);

  startInBackground();
  await nextStart(home, ended);
  await waitFor(() => trialRecord(root)?.starts === 1, 10_000, "the fourth start to be counted");
  await sleep(2_000);
  assert.equal(readlinkSync(path.join(root, "current")), `versions/${NEXT_VERSION}`);
  assert.equal(runningVersionPid(home, "0.11.1"), null);
  assert.doesNotMatch(home.log(), /going back to 0\.11\.1/);
});
