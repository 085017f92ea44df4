// scripts/run.sh tells the account to sign in with before the build, whose output runs for minutes.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { chmodSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, test } from "node:test";
import { fileURLToPath } from "node:url";
import { ACCOUNTS } from "../../tools/office/demo.mjs";

const root = path.join(path.dirname(fileURLToPath(import.meta.url)), "..", "..");
const bin = mkdtempSync(path.join(tmpdir(), "durnavel-run-script-"));
after(() => rmSync(bin, { recursive: true, force: true }));

test("the demo account is printed before the build starts", () => {
  // A cmake that stands for the build: it says it ran and stops the script there.
  writeFileSync(path.join(bin, "cmake"), '#!/bin/sh\necho "cmake ran" >&2\nexit 1\n');
  chmodSync(path.join(bin, "cmake"), 0o755);
  const run = spawnSync("bash", [path.join(root, "scripts", "run.sh")], {
    encoding: "utf8",
    env: { ...process.env, PATH: `${bin}:${process.env.PATH}` },
  });
  const output = run.stdout + run.stderr;
  const [demo] = ACCOUNTS;
  const account = output.indexOf(`${demo.email}, password ${demo.password}`);
  assert.ok(account >= 0, `the account is printed:\n${output}`);
  assert.ok(account < output.indexOf("cmake ran"), `before the build:\n${output}`);
});
