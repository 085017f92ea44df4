// The folder listing as the page reads it from its own scheme, against the real application and engine: the
// same entries in the same order as the command channel's answer, whatever the names hold; an empty folder;
// a folder that goes away before or while it is read; and nothing but the listing can be read that way.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, rmSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { invokeFromPage, launch, makeHome, removeHomeAndEngines, waitFor } from "./harness.mjs";

let app;
let companies;
const home = makeHome();
after(async () => {
  await app?.close();
  removeHomeAndEngines(home);
});

before(async () => {
  app = await launch({ home });
  companies = path.join(home.root, "companies");
  mkdirSync(companies, { recursive: true });
  const call = async (name, args) => {
    const answer = await invokeFromPage(app.driver, name, args);
    assert.equal(answer.ok, true, `${name}: ${answer.value}`);
    return answer.value;
  };
  await call("st_ensure_running");
  const me = await call("st_my_id");
  await call("st_upsert_folder", { folderId: "companies", label: "Empreses", path: companies, serverDeviceId: me });
});

// Reads the listing as the page does, and answers { status, text } of the response.
const read = (args, command = "list_folder_rows") =>
  app.driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     fetch("/read/" + arguments[0] + "?" + encodeURIComponent(JSON.stringify(arguments[1])), { cache: "no-store" })
       .then(async (r) => done({ status: r.status, text: await r.text() }), (e) => done({ status: 0, text: String(e) }));`,
    command,
    args,
  );

// The compact form back into entries: [head,\nrest], five values a row, the head about one screen of them.
function decode(text) {
  const split = text.indexOf("\n");
  const head = JSON.parse(text.slice(1, split - 1));
  const rest = JSON.parse(text.slice(split + 1, -1));
  const states = [...head.states, ...rest.states];
  const rows = [...head.rows, ...rest.rows];
  const entries = [];
  for (let i = 0; i < rows.length; i += 5) {
    const [name, flags, size, modifiedMs, state] = rows.slice(i, i + 5);
    entries.push({ name, path: `${head.dir}/${name}`, isDir: (flags & 1) !== 0, size, modifiedMs, incoming: (flags & 2) !== 0, local: states[state] });
  }
  assert.equal(head.rows.length / 5, Math.min(64, entries.length));
  return entries;
}

test("the read listing is the command's answer, in its order, whatever the names hold", async () => {
  const dir = path.join(companies, "Client «A»");
  mkdirSync(path.join(dir, "Sub"), { recursive: true });
  mkdirSync(path.join(dir, "alpha"));
  const names = [
    "Cafe\u0301 NFD.pdf", // stored decomposed, listed composed
    "Caf\u00e9 NFC.pdf",
    'cometes "dobles" i \\ barra.pdf',
    "salt\nde línia\ti tab.pdf",
    "emoji 📄.pdf",
    "Zeta.pdf",
    "àrea.pdf",
    ...Array.from({ length: 150 }, (_, i) => `Factura ${String(i).padStart(3, "0")}.pdf`),
  ];
  names.forEach((n, i) => writeFileSync(path.join(dir, n), "x".repeat(i)));
  writeFileSync(Buffer.concat([Buffer.from(dir + "/"), Buffer.from([0x6e, 0xff, 0x2e, 0x70, 0x64, 0x66])]), "not UTF-8");

  for (const asked of ["/Client «A»", "Client «A»/", "\\Client «A»"]) {
    const expected = await invokeFromPage(app.driver, "list_folder", { path: asked });
    assert.equal(expected.ok, true);
    const got = await read({ path: asked });
    assert.equal(got.status, 200);
    const entries = decode(got.text);
    assert.deepEqual(entries, expected.value);
    assert.equal(entries.length, names.length + 3);
    assert.ok(entries.some((e) => e.name === "n\uefff.pdf"), "a name that is not UTF-8 keeps its escaped form");
  }
  const entries = decode((await read({ path: "/Client «A»" })).text);
  assert.deepEqual(entries.slice(0, 2).map((e) => [e.name, e.isDir]), [["alpha", true], ["Sub", true]]);
  assert.ok(entries.some((e) => e.name === "Café NFD.pdf" && e.path === "/Client «A»/Café NFD.pdf"));
  assert.ok(entries.some((e) => e.name === "salt\nde línia\ti tab.pdf"));
});

test("an empty folder reads as no entries, the root as the client folders", async () => {
  mkdirSync(path.join(companies, "Buit"));
  assert.deepEqual(decode((await read({ path: "/Buit" })).text), []);
  const root = decode((await read({ path: "" })).text);
  assert.deepEqual(root.map((e) => e.path), ["/Buit", "/Client «A»"]);
});

// The page hands back the token of the listing it holds: "same" alone while the folder holds the same, the
// whole listing with a new token after a change on disk, and nothing sent ahead when a token is handed.
test("a listing the page holds is answered same until the folder changes", async () => {
  const dir = path.join(companies, "Testimoni");
  mkdirSync(dir);
  for (let i = 0; i < 100; i++) writeFileSync(path.join(dir, `f${i}.pdf`), "x");
  const tokenOf = (text) => JSON.parse(text.slice(text.indexOf("\n") + 1, -1)).token;
  const first = await read({ path: "/Testimoni" });
  const token = tokenOf(first.text);
  assert.match(token, /^[0-9a-f]{16}$/);
  assert.deepEqual(await read({ path: "/Testimoni", unless: token }), { status: 200, text: '{"same":true}' });

  writeFileSync(path.join(dir, "f7.pdf"), "changed");
  const changed = await read({ path: "/Testimoni", unless: token });
  assert.equal(changed.status, 200);
  assert.notEqual(tokenOf(changed.text), token);
  assert.equal(decode(changed.text).find((e) => e.name === "f7.pdf").size, 7);
  assert.deepEqual(await read({ path: "/Testimoni", unless: tokenOf(changed.text) }), { status: 200, text: '{"same":true}' });
});

test("a folder that goes away is a failure, also while it is read", async () => {
  const gone = await read({ path: "/No hi és" });
  assert.deepEqual([gone.status, JSON.parse(gone.text)], [422, { ok: false, value: "Aquest element ja no és en aquest ordinador" }]);

  const big = path.join(companies, "Gran");
  for (let round = 0; round < 3; round++) {
    mkdirSync(big);
    for (let i = 0; i < 3000; i++) writeFileSync(path.join(big, `d${i}.pdf`), "");
    const reading = read({ path: "/Gran" });
    rmSync(big, { recursive: true });
    const answer = await reading;
    // Either the listing as far as the disk still held it, or the text for a folder that is gone.
    if (answer.status === 200) assert.ok(decode(answer.text).every((e) => /^d\d+\.pdf$/.test(e.name)));
    else assert.deepEqual([answer.status, JSON.parse(answer.text).value], [422, "Aquest element ja no és en aquest ordinador"]);
  }
});

test("only the listing can be read from the scheme, with arguments checked as the channel checks them", async () => {
  const refused = await read({ path: "/" }, "delete_synced_files");
  assert.deepEqual([refused.status, JSON.parse(refused.text)], [422, { ok: false, value: "refused" }]);
  const bad = await read({ path: 7 });
  assert.equal(bad.status, 422);
  assert.match(JSON.parse(bad.text).value, /^invalid args `path` for command `list_folder_rows`/);
});

test("a name with a backslash is one name: listed, moved and deleted as itself", async () => {
  const dir = path.join(companies, "Barres");
  mkdirSync(path.join(dir, "Dins"), { recursive: true });
  writeFileSync(path.join(dir, "a\\b.pdf"), "x");
  writeFileSync(path.join(dir, "c\\d.pdf"), "y");
  const call = (name, args) => invokeFromPage(app.driver, name, args);
  // The moves and the trash act on the folder the overview knows.
  await waitFor(async () => (await call("sync_overview")).value.folderPath !== null, 60_000, "the overview's folder");

  const listed = decode((await read({ path: "/Barres" })).text);
  assert.deepEqual(listed.map((e) => e.path), ["/Barres/Dins", "/Barres/a\\b.pdf", "/Barres/c\\d.pdf"]);
  const plan = await call("plan_moves", { paths: ["/Barres/a\\b.pdf"], into: "/Barres/Dins" });
  assert.deepEqual(plan, { ok: true, value: [{ from: "/Barres/a\\b.pdf", to: "/Barres/Dins/a\\b.pdf" }] });
  const moved = await call("execute_moves", { plan: plan.value });
  assert.equal(moved.ok, true, moved.value);
  assert.ok(existsSync(path.join(dir, "Dins", "a\\b.pdf")));
  const deleted = await call("delete_synced_files", { paths: ["/Barres/c\\d.pdf"] });
  assert.equal(deleted.ok, true, deleted.value);
  assert.ok(!existsSync(path.join(dir, "c\\d.pdf")));
  assert.deepEqual(decode((await read({ path: "/Barres/Dins" })).text).map((e) => e.name), ["a\\b.pdf"]);
});
