// Signing in while the login keyring is locked, in the real window: the application runs on a D-Bus session
// of its own whose GNOME Keyring has its login keyring locked; the sign-in screen says the keyring must be
// unlocked (not the general failure text), at once, and the form stays usable.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, test } from "node:test";
import { launch, makeHome, screenshot, sleep, waitFor } from "./harness.mjs";
import { reloadTo, signIn, waitForText } from "./page_driver.mjs";
import { startStandIn } from "./screen.mjs";
import { DEMO } from "../office/stand_in.mjs";

const cleanups = [];
after(async () => {
  for (const cleanup of cleanups.reverse()) await cleanup();
});

// Ends a child process started here and waits for it.
async function end(child) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const ended = new Promise((resolve) => child.once("exit", resolve));
  child.kill("SIGTERM");
  await Promise.race([ended, sleep(5_000)]);
  if (child.exitCode === null && child.signalCode === null) child.kill("SIGKILL");
}

// A session bus without service activation, so that only the keyring started here answers on it.
async function privateBus(root) {
  const config = path.join(root, "bus.conf");
  writeFileSync(
    config,
    `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=${path.join(root, "bus")}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default"><allow send_destination="*"/><allow receive_sender="*"/><allow own="*"/></policy>
</busconfig>
`,
  );
  const bus = spawn("dbus-daemon", [`--config-file=${config}`, "--nofork", "--print-address=1"], {
    stdio: ["ignore", "pipe", "ignore"],
  });
  cleanups.push(() => end(bus));
  const address = await new Promise((resolve, reject) => {
    let out = "";
    bus.stdout.on("data", (chunk) => {
      out += chunk;
      if (out.includes("\n")) resolve(out.split("\n")[0]);
    });
    bus.once("exit", () => reject(new Error("dbus-daemon did not start")));
  });
  return address;
}

const onBus = (address, args) =>
  execFileSync("gdbus", ["call", "--session", ...args], {
    env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: address },
    encoding: "utf8",
  });

test("signing in with the login keyring locked asks to unlock it", { timeout: 240_000 }, async () => {
  await startStandIn(cleanups);
  const home = makeHome();
  cleanups.push(() => home.remove());
  const address = await privateBus(home.root);

  const keyringHome = path.join(home.root, "keyring");
  mkdirSync(keyringHome, { recursive: true, mode: 0o700 });
  const keyring = spawn("gnome-keyring-daemon", ["--foreground", "--unlock", "--components=secrets"], {
    env: { ...home.env, HOME: keyringHome, XDG_DATA_HOME: path.join(keyringHome, "data"), DBUS_SESSION_BUS_ADDRESS: address },
    stdio: ["pipe", "ignore", "ignore"],
  });
  cleanups.push(() => end(keyring));
  keyring.stdin.end("\n"); // the login keyring's (empty) password
  const owned = () =>
    onBus(address, ["--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner", "org.freedesktop.secrets"]).includes("true");
  await waitFor(async () => owned(), 20_000, "the keyring on the private bus");
  // The login keyring exists once the daemon answers for its default alias; then it is locked.
  let login = "";
  await waitFor(
    async () => {
      login = /'(\/org\/freedesktop\/secrets\/collection\/[^']+)'/.exec(
        onBus(address, ["--dest", "org.freedesktop.secrets", "--object-path", "/org/freedesktop/secrets", "--method", "org.freedesktop.Secret.Service.ReadAlias", "default"]),
      )?.[1] ?? "";
      return login !== "";
    },
    20_000,
    "the login keyring",
  );
  onBus(address, ["--dest", "org.freedesktop.secrets", "--object-path", "/org/freedesktop/secrets", "--method", "org.freedesktop.Secret.Service.Lock", `['${login}']`]);

  home.env.DBUS_SESSION_BUS_ADDRESS = address;
  const app = await launch({ home });
  cleanups.push(() => app.close());
  const { driver } = app;
  await reloadTo(driver, "login");
  const started = Date.now();
  await signIn(driver, DEMO.email, DEMO.password);
  await waitForText(driver, "[role=alert]", "El clauer del sistema està bloquejat. Desbloqueja’l i torna-ho a provar.", 20_000);
  const took = Date.now() - started;
  assert.ok(took < 5_000, `told after ${took} ms, not after the store's time limit`);
  assert.equal(await driver.executeScript("return document.querySelector('button[type=submit]').disabled"), false);
  await screenshot(driver, "keyring-locked-sign-in");
});
