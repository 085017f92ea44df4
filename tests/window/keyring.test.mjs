// The keyring misbehaving under the real window, each application on a D-Bus session of its own with GNOME
// Keyring on it: signing in with the login keyring locked says that it must be unlocked (not the general
// failure text), at once; renewals while the keyring is stopped or locked keep the session.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { appPid, invokeFromPage, launch, makeHome, removeHomeAndEngines, screenshot, sleep, waitFor, waitForAppExit } from "./harness.mjs";
import { reloadTo, signIn, waitForText } from "./page_driver.mjs";
import { enterMainWithOffice, screenOf, startStandIn } from "./screen.mjs";
import { DEMO } from "../office/stand_in.mjs";

const cleanups = [];
let standIn;
before(async () => {
  standIn = await startStandIn(cleanups);
});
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

// GNOME Keyring on a bus of its own, for one application: started (its login keyring unlocked, its files
// kept across restarts), stopped, and its login keyring locked.
async function privateKeyring(home) {
  const address = await privateBus(home.root);
  const keyringHome = path.join(home.root, "keyring");
  mkdirSync(keyringHome, { recursive: true, mode: 0o700 });
  let daemon = null;
  const call = (dest, object, method, ...args) =>
    onBus(address, ["--dest", dest, "--object-path", object, "--method", method, ...args]);
  const owned = () =>
    call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "org.freedesktop.secrets").includes("true");
  const keyring = {
    address,
    async start() {
      daemon = spawn("gnome-keyring-daemon", ["--foreground", "--unlock", "--components=secrets"], {
        env: { ...home.env, HOME: keyringHome, XDG_DATA_HOME: path.join(keyringHome, "data"), DBUS_SESSION_BUS_ADDRESS: address },
        stdio: ["pipe", "ignore", "ignore"],
      });
      daemon.stdin.end("\n"); // the login keyring's (empty) password
      await waitFor(async () => owned(), 20_000, "the keyring on the private bus");
    },
    async stop() {
      if (daemon) await end(daemon);
      daemon = null;
      await waitFor(async () => !owned(), 10_000, "the keyring gone from the bus");
    },
    // Stops answering without going away (SIGSTOP), and answers again.
    pause() {
      daemon.kill("SIGSTOP");
    },
    resume() {
      daemon.kill("SIGCONT");
    },
    // The login keyring exists once the daemon answers for its default alias; then it is locked.
    async lock() {
      let login = "";
      await waitFor(
        async () => {
          const answer = call("org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.Secret.Service.ReadAlias", "default");
          login = /'(\/org\/freedesktop\/secrets\/collection\/[^']+)'/.exec(answer)?.[1] ?? "";
          return login !== "";
        },
        20_000,
        "the login keyring",
      );
      call("org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.Secret.Service.Lock", `['${login}']`);
    },
  };
  cleanups.push(() => keyring.stop());
  await keyring.start();
  home.env.DBUS_SESSION_BUS_ADDRESS = address;
  return keyring;
}

test("signing in with the login keyring locked asks to unlock it", { timeout: 240_000 }, async () => {
  const home = makeHome();
  cleanups.push(() => home.remove());
  const keyring = await privateKeyring(home);
  await keyring.lock();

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

// The office rotates refresh tokens: a renewal spends the stored pair. With the keyring stopped or locked at
// that moment the renewed pair cannot be written, and must still be the one used, or the next renewal sends a
// spent refresh token and the session ends.
test("renewals while the keyring is stopped, then locked, keep the session", { timeout: 300_000 }, async () => {
  const { office, log } = standIn;
  const home = makeHome();
  cleanups.push(() => removeHomeAndEngines(home));
  const keyring = await privateKeyring(home);
  // Access tokens that the page renews some ten seconds after they are issued.
  await office.control("/tokens", { method: "PUT", body: { accessSeconds: 40 } });
  cleanups.push(() => office.control("/tokens", { method: "PUT", body: { accessSeconds: 900 } }));
  const app = await launch({ home });
  cleanups.push(() => app.close());
  const { driver } = app;
  await enterMainWithOffice(driver, home, office);

  const refreshes = async () => (await log()).filter((entry) => entry.path === "/auth/refresh");
  const stored = async () => {
    const tokens = (await invokeFromPage(driver, "tokens_load")).value;
    assert.ok(tokens, "still signed in");
    return JSON.parse(tokens).refreshToken.token;
  };
  const renewTwice = async () => {
    for (let i = 0; i < 2; i++) {
      const spent = await stored();
      await waitFor(async () => (await stored()) !== spent, 60_000, "a renewal, and the renewed pair in use");
    }
  };

  await keyring.stop();
  await renewTwice();
  await keyring.start(); // back, unlocked
  await keyring.lock();
  await renewTwice();
  await sleep(3_000); // the page's polls go on with the renewed pair

  const statuses = (await refreshes()).map((entry) => entry.status);
  assert.ok(statuses.length >= 4 && statuses.every((status) => status === 200), `refreshes answered ${statuses}`);
  assert.equal(await screenOf(driver), "main", "still signed in");
  assert.ok(!(await log()).some((entry) => entry.bearer && entry.status === 401), "no call was refused");
});

// A sign-out that the keyring has not taken (it is stopped, and the deletion waits behind) when the program
// is ended (log-out's SIGTERM): the next start is signed out all the same, although the keyring, answering
// again, still holds the session. Nothing of the session is written to the program's files or its log.
test("a sign-out the stopped keyring has not taken holds after the program is ended", { timeout: 300_000 }, async () => {
  const { office } = standIn;
  // Tokens that the page does not renew during the test: a renewal would be a new session of its own.
  await office.control("/tokens", { method: "PUT", body: { accessSeconds: 900 } });
  const home = makeHome();
  cleanups.push(() => removeHomeAndEngines(home));
  const keyring = await privateKeyring(home);
  let app = await launch({ home });
  cleanups.push(() => app.close());
  await enterMainWithOffice(app.driver, home, office);
  const session = JSON.parse((await invokeFromPage(app.driver, "tokens_load")).value);

  keyring.pause();
  const signedOut = await invokeFromPage(app.driver, "tokens_clear");
  assert.equal(signedOut.ok, false, "the result says the keyring has not taken it");
  assert.match(signedOut.value, /^clear tokens: Couldn't access platform secure storage: /);
  assert.deepEqual(await invokeFromPage(app.driver, "tokens_load"), { ok: true, value: null });
  process.kill(appPid(home), "SIGTERM");
  await waitForAppExit(home);
  await app.close();
  keyring.resume();

  app = await launch({ home });
  const { driver } = app;
  await waitFor(async () => (await screenOf(driver)) === "login", 30_000, "the sign-in screen");
  assert.deepEqual(await invokeFromPage(driver, "tokens_load"), { ok: true, value: null });
  await screenshot(driver, "keyring-sign-out-kept");

  const secret = session.refreshToken.token;
  const files = (folder) =>
    readdirSync(folder, { recursive: true, withFileTypes: true })
      .filter((entry) => entry.isFile())
      .map((entry) => path.join(entry.parentPath ?? entry.path, entry.name));
  for (const file of [...files(home.appData), ...files(path.dirname(home.logFile))]) {
    assert.ok(!readFileSync(file).includes(secret), `no token in ${file}`);
  }
});
