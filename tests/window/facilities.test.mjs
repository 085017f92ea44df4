// The page's facility commands in the real window: refusals, the HTTP client, the folder picker, dropped
// files, drag regions and start at logon (quitting through process exit is in process.test.mjs).
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { existsSync, mkdirSync, readFileSync } from "node:fs";
import path from "node:path";
import { after, test } from "node:test";
import { invokeFromPage, launch, makeHome, removeHomeAndEngines, waitFor, xWindowState } from "./harness.mjs";

const homes = [];
after(() => homes.forEach(removeHomeAndEngines));

function newHome() {
  const home = makeHome();
  homes.push(home);
  return home;
}

// Starts a facility command from the page without waiting for it; its answer lands in window.__answers[key].
async function startFromPage(driver, key, name, args) {
  await driver.executeScript(
    `window.__answers = window.__answers || {};
     window.webkit.messageHandlers.durnavel.postMessage(JSON.stringify({ cmd: arguments[1], args: arguments[2] }))
       .then((reply) => { window.__answers[arguments[0]] = JSON.parse(reply); });`,
    key,
    name,
    args,
  );
}

const answerOf = (driver, key) => driver.executeScript("return (window.__answers || {})[arguments[0]] ?? null", key);

test("facility commands are checked: granted ones answer, refused ones get the refusal text", async () => {
  const home = newHome();
  const app = await launch({ home });
  try {
    const { driver } = app;
    const cases = [
      ["plugin:app|version", {}, { ok: true, value: "0.11.1" }],
      ["plugin:app|name", {}, { ok: true, value: "Durnavel Sync" }],
      ["plugin:path|resolve_directory", { directory: "document" }, { ok: true, value: path.join(home.HOME, "Documents") }],
      ["plugin:path|join", { paths: [home.HOME, "Documents", "Durnavel"] }, { ok: true, value: path.join(home.HOME, "Documents", "Durnavel") }],
      ["plugin:log|log", { level: 1, message: "x" }, { ok: false, value: "Command plugin:log|log is not permitted in this window" }],
      ["plugin:window|close", {}, { ok: false, value: "Command plugin:window|close is not permitted in this window" }],
      ["plugin:process|restart", {}, { ok: false, value: "Command plugin:process|restart is not permitted in this window" }],
      // Granted but not something this program does: the page cannot start the engine its own way.
      ["plugin:shell|spawn", { program: "binaries/syncthing", args: ["--help"] }, { ok: false, value: "Command plugin:shell|spawn not found" }],
      ["plugin:event|emit", { event: "sync:overview", payload: {} }, { ok: false, value: "Command plugin:event|emit not found" }],
      ["plugin:window|start_dragging", {}, { ok: true, value: null }],
      // The program's own commands are not checked.
      ["window_visible", {}, { ok: true, value: true }],
    ];
    for (const [name, args, expected] of cases) assert.deepEqual(await invokeFromPage(driver, name, args), expected, name);
    const host = await invokeFromPage(driver, "plugin:os|hostname");
    assert.equal(host.ok, true);
    assert.equal(typeof host.value, "string");
    assert.ok(host.value.length > 0);

    // The HTTP client: the loopback host name is in scope, the loopback address is not.
    const server = createServer((req, res) => {
      res.writeHead(200, "Fine", { "X-Seen": req.headers.authorization ?? "" });
      res.end("hola");
    });
    await new Promise((ok) => server.listen(0, "127.0.0.1", ok));
    try {
      const port = server.address().port;
      assert.deepEqual(await invokeFromPage(driver, "plugin:http|fetch", { url: `http://127.0.0.1:${port}/x` }), {
        ok: false,
        value: "url not allowed by the scope",
      });
      const rid = await invokeFromPage(driver, "plugin:http|fetch", {
        method: "GET",
        url: `http://localhost:${port}/x`,
        headers: [["Authorization", "Bearer t"]],
      });
      assert.equal(rid.ok, true);
      const head = await invokeFromPage(driver, "plugin:http|fetch_send", { rid: rid.value });
      assert.equal(head.ok, true);
      assert.equal(head.value.status, 200);
      assert.equal(head.value.statusText, "Fine");
      assert.ok(head.value.headers.some(([name, value]) => name.toLowerCase() === "x-seen" && value === "Bearer t"));
      const body = await invokeFromPage(driver, "plugin:http|fetch_read_body", { rid: head.value.rid });
      assert.deepEqual(body, { ok: true, value: Buffer.from("hola").toString("base64") });
    } finally {
      server.close();
    }

    // Start at logon: enabled, queried and disabled through the XDG autostart entry.
    const entry = path.join(home.XDG_CONFIG_HOME, "autostart", "com.durnavel.sync.desktop");
    assert.deepEqual(await invokeFromPage(driver, "plugin:autostart|enable"), { ok: true, value: null });
    assert.deepEqual(await invokeFromPage(driver, "plugin:autostart|is_enabled"), { ok: true, value: true });
    assert.match(readFileSync(entry, "utf8"), /--minimized/);
    assert.deepEqual(await invokeFromPage(driver, "plugin:autostart|disable"), { ok: true, value: null });
    assert.deepEqual(await invokeFromPage(driver, "plugin:autostart|is_enabled"), { ok: true, value: false });
    assert.equal(existsSync(entry), false);
  } finally {
    await app.close();
  }
});

test("the folder picker opens over the window and answers the chosen folder, or null when cancelled", async () => {
  const home = newHome();
  const app = await launch({ home });
  try {
    const { driver } = app;
    const chosen = path.join(home.HOME, "Empreses");
    mkdirSync(chosen);
    for (const [key, answer, expected] of [
      ["chosen", { paths: [chosen] }, chosen],
      ["cancelled", { paths: null }, null],
    ]) {
      const title = `Tria la carpeta (${key})`;
      await startFromPage(driver, key, "plugin:dialog|open", { options: { directory: true, title, defaultPath: home.HOME } });
      await waitFor(() => xWindowState(title).exists, 10_000, "the picker to open");
      assert.equal(await answerOf(driver, key), null, "no answer while the picker is open");
      assert.deepEqual(await invokeFromPage(driver, "automation:answer_dialog", answer), { ok: true, value: null });
      await waitFor(async () => (await answerOf(driver, key)) !== null, 5_000, "the picker's answer");
      assert.deepEqual(await answerOf(driver, key), { ok: true, value: expected });
      await waitFor(() => !xWindowState(title).mapped, 5_000, "the picker to close");
    }
  } finally {
    await app.close();
  }
});

test("the folder picker for a folder not made yet starts at the nearest folder that exists", async () => {
  const home = newHome();
  const app = await launch({ home });
  try {
    const { driver } = app;
    const documents = path.join(home.HOME, "Documents");
    mkdirSync(documents, { recursive: true });
    for (const [key, proposed, start] of [
      ["missing", path.join(documents, "EMPRESES"), documents],
      ["present", documents, documents],
    ]) {
      const title = `Tria una carpeta (${key})`;
      await startFromPage(driver, key, "plugin:dialog|open", { options: { directory: true, title, defaultPath: proposed } });
      await waitFor(() => xWindowState(title).exists, 10_000, "the picker to open");
      assert.deepEqual(await invokeFromPage(driver, "automation:dialog_folder"), { ok: true, value: start });
      assert.deepEqual(await invokeFromPage(driver, "automation:answer_dialog", { paths: null }), { ok: true, value: null });
      await waitFor(async () => (await answerOf(driver, key)) !== null, 5_000, "the picker's answer");
    }
  } finally {
    await app.close();
  }
});

test("files dropped on the window reach the page as a drop event with their absolute local paths", async () => {
  const home = newHome();
  const app = await launch({ home });
  try {
    const { driver } = app;
    // The page subscribes through the event facility, as its bridge does.
    await driver.executeScript(
      `window.__drops = [];
       window.addEventListener("durnavel:event", (e) => { if (e.detail.event === "drag:drop") window.__drops.push(e.detail.payload); });`,
    );
    // Without a subscription nothing is delivered.
    const uris = ["file:///tmp/a%20b%C3%A9.pdf", "https://example.com/x.pdf", "file://otherhost/share/y.pdf", "file:///tmp/bad%2Fname"];
    await invokeFromPage(driver, "automation:drop", { uris, x: 12, y: 34 });
    const subscribed = await invokeFromPage(driver, "plugin:event|listen", { event: "drag:drop" });
    assert.equal(subscribed.ok, true);
    await invokeFromPage(driver, "automation:drop", { uris, x: 12, y: 34 });
    await waitFor(async () => (await driver.executeScript("return window.__drops.length")) > 0, 5_000, "the drop event");
    assert.deepEqual(await driver.executeScript("return window.__drops"), [{ paths: ["/tmp/a bé.pdf"], position: { x: 12, y: 34 } }]);
    // Ended subscriptions are gone; ending one twice is harmless.
    for (let i = 0; i < 2; i++)
      assert.deepEqual(await invokeFromPage(driver, "plugin:event|unlisten", { event: "drag:drop", eventId: subscribed.value }), { ok: true, value: null });
    await invokeFromPage(driver, "automation:drop", { uris, x: 1, y: 1 });
    await invokeFromPage(driver, "window_visible"); // the event, had it been sent, is in the page by now
    assert.equal(await driver.executeScript("return window.__drops.length"), 1);
  } finally {
    await app.close();
  }
});

test("presses on drag regions move or maximise the window; clickable elements and other presses do not", async () => {
  const app = await launch({ home: newHome() });
  try {
    const { driver } = app;
    // Builds a header with the regions, records what the shell's drag-region script sends, and presses.
    const sent = await driver.executeScript(`
      document.body.insertAdjacentHTML("beforeend", \`
        <header id="bar" data-drag-region="true"><span id="title" data-drag-region>T</span><span id="plain">p</span>
          <div id="deep" data-drag-region="deep"><span id="inDeep">d</span>
            <button id="button"><span id="inButton">b</span></button>
            <div id="tab" tabindex="0">t</div><div id="untab" tabindex="-1">u</div><div id="role" role="switch">r</div>
            <div id="off" data-drag-region="false"><span id="inOff">o</span></div>
          </div>
        </header>\`);
      const channel = window.webkit.messageHandlers.durnavel;
      const sent = [];
      const post = channel.postMessage.bind(channel);
      channel.postMessage = (message) => {
        const { cmd } = JSON.parse(message);
        if (!cmd.startsWith("plugin:window|")) return post(message);
        sent.push(cmd);
        return Promise.resolve('{"ok":true,"value":null}');
      };
      const press = (id, detail = 1, button = 0) => {
        sent.push(id);
        document.getElementById(id).dispatchEvent(new MouseEvent("mousedown", { bubbles: true, button, detail }));
      };
      press("bar"); press("title"); press("title", 2); press("plain"); press("button"); press("inButton");
      press("deep"); press("inDeep"); press("off"); press("inOff"); press("tab"); press("untab"); press("role");
      press("bar", 1, 2);
      return sent;`);
    const drag = "plugin:window|start_dragging";
    const maximize = "plugin:window|internal_toggle_maximize";
    assert.deepEqual(sent, [
      "bar", drag,
      "title", drag,
      "title", maximize,
      "plain", // the region is its parent's, which says "true": only the element itself drags
      "button",
      "inButton",
      "deep", drag,
      "inDeep", drag,
      "off",
      "inOff",
      "tab",
      "untab", drag,
      "role", // clickable elements end the walk, also inside a deep region
      "bar", // not the primary button
    ]);
  } finally {
    await app.close();
  }
});
