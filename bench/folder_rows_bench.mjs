// The first frame of a folder of 10,000 files in the real window, against a plain DOM table of the same rows
// in the same run. Run by hand under Xvfb with a private D-Bus session, like the window tests:
//   DURNAVEL_APP=build/durnavel-sync xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- node bench/folder_rows_bench.mjs
// The view's figure runs from the moment its listing arrives (the page's "folder-listed" mark) to the first
// frame that shows the rows (and, apart, to the moment the rows are in the document); the plain table's from the
// same answer to its first frame, and one screen of that table as the floor of any list that draws only what shows.
import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { appPid, invokeFromPage, launch, makeHome, waitFor, waitForAppExit } from "../tests/window/harness.mjs";

const FILES = 10_000;
const RUNS = 7;
// The view's row height, for the number of rows one screen shows.
const ROW_HEIGHT = 46;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const home = makeHome();
const app = await launch({ home });
const { driver } = app;
try {
  const folder = path.join(home.root, "EMPRESES");
  mkdirSync(path.join(folder, "Gran"), { recursive: true });
  for (let i = 0; i < FILES; i++) writeFileSync(path.join(folder, "Gran", `Document ${String(i).padStart(5, "0")}.pdf`), "x");
  const call = async (name, args) => (await invokeFromPage(driver, name, args)).value;
  await call("st_ensure_running");
  const myId = await call("st_my_id");
  await call("st_upsert_folder", { folderId: "empreses", label: "EMPRESES", path: folder, serverDeviceId: myId });
  const record = { folderId: "empreses", folderLabel: "EMPRESES", serverDeviceId: myId, path: folder, deviceName: "pc" };
  await call("tokens_save", {
    json: JSON.stringify({
      accessToken: { token: "a", expiration: "2030-01-01T00:00:00Z" },
      refreshToken: { token: "r", expiration: "2030-02-01T00:00:00Z" },
    }),
  });
  await driver.executeScript("localStorage.setItem('durnavel-sync.setup', arguments[0]); localStorage.removeItem('durnavel-sync.view'); location.reload()", JSON.stringify(record));
  await waitFor(
    // A script sent while the page reloads fails: that is a "not yet".
    async () => driver.executeScript("return !!document.querySelector('.sidebar-clients .nav-item')").catch(() => false),
    // The engine's first scan of 10,000 files comes first: a busy machine needs a while.
    300_000,
    "the client list",
  );

  const roundTrip = [];
  const view = [];
  const table = [];
  const screen = [];
  const navItemsShown = () =>
    driver
      .executeScript(
        "const labels = [...document.querySelectorAll('.nav-item-label')].map((l) => l.textContent); return labels.includes('Activitat') && labels.includes('Gran')",
      )
      .catch(() => false);
  for (let run = 0; run < RUNS; run++) {
    // The page may still be settling after its reload (or after the last run's refreshes).
    await waitFor(navItemsShown, 60_000, "the nav items");
    // The view: click the client, wait for the first frame that holds its rows.
    view.push(
      await driver.executeAsyncScript(`
        const done = arguments[arguments.length - 1];
        const go = (text) => {
          const items = [...document.querySelectorAll(".nav-item")];
          const item = items.find((b) => b.querySelector(".nav-item-label")?.textContent === text);
          if (!item) throw new Error("no nav item " + text + " among: " + items.map((b) => b.textContent).join(" | "));
          item.click();
        };
        go("Activitat");
        setTimeout(() => {
          performance.clearMarks("folder-listed");
          const t0 = performance.now();
          go("Gran");
          // The rows are seen as soon as they are in the document; the frame after that shows them, and the
          // callback after that frame ends the count: the same two frames as for the plain table below.
          const shown = () => document.querySelector(".rows-block .file-row") !== null;
          const finish = () => {
            const drawn = performance.now();
            requestAnimationFrame(() => requestAnimationFrame(() => {
              const end = performance.now();
              const listed = performance.getEntriesByName("folder-listed").at(-1).startTime;
              done([end - t0, end - listed, drawn - listed]);
            }));
          };
          if (shown()) finish();
          else {
            const watch = new MutationObserver(() => {
              if (!shown()) return;
              watch.disconnect();
              finish();
            });
            watch.observe(document.body, { childList: true, subtree: true });
          }
        }, 300);`),
    );
    // One list_folder round trip alone, and a plain table of the same rows drawn from its answer; then, as the
    // floor of any list that draws only what shows, the same table with only one screen of rows.
    const [rt, plain, floor] = await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const SCREEN_ROWS = Math.ceil(innerHeight / ${ROW_HEIGHT});
      // Draws the rows as a plain table over the page; resolves with the time to the frame after the one showing it.
      const drawTable = (entries) =>
        new Promise((resolve) => {
          const t1 = performance.now();
          const host = document.createElement("div");
          host.style.cssText = "position:fixed;inset:0;overflow:auto;background:var(--surface);z-index:9";
          const body = document.createElement("tbody");
          for (const e of entries) {
            const tr = document.createElement("tr");
            for (const v of [e.name, e.size + " B", new Date(e.modifiedMs).toLocaleTimeString()]) {
              const td = document.createElement("td");
              td.textContent = v;
              tr.appendChild(td);
            }
            body.appendChild(tr);
          }
          const t = document.createElement("table");
          t.appendChild(body);
          host.appendChild(t);
          document.body.appendChild(host);
          requestAnimationFrame(() => requestAnimationFrame(() => {
            const took = performance.now() - t1;
            host.remove();
            resolve(took);
          }));
        });
      const t0 = performance.now();
      window.webkit.messageHandlers.durnavel
        .postMessage(JSON.stringify({ cmd: "list_folder", args: { path: "/Gran" } }))
        .then(async (reply) => {
          const entries = JSON.parse(reply).value;
          const rt = performance.now() - t0;
          const plain = await drawTable(entries);
          const floor = await drawTable(entries.slice(0, SCREEN_ROWS));
          done([rt, plain, floor]);
        });`);
    roundTrip.push(rt);
    table.push(plain);
    screen.push(floor);
  }
  const total = median(view.map((x) => x[0]));
  const v = median(view.map((x) => x[1]));
  const inDocument = median(view.map((x) => x[2]));
  const rt = median(roundTrip);
  const p = median(table);
  const f = median(screen);
  console.log(`folder of ${FILES} files, median of ${RUNS} runs`);
  console.log(`list_folder round trip:              ${rt.toFixed(1)} ms`);
  console.log(`view, click to first frame:          ${total.toFixed(1)} ms`);
  console.log(`view, answer to first frame:         ${v.toFixed(1)} ms`);
  console.log(`  of which answer to rows in the DOM: ${inDocument.toFixed(1)} ms`);
  console.log(`plain DOM table, answer to frame:    ${p.toFixed(1)} ms`);
  console.log(`one screen of it, answer to frame:   ${f.toFixed(1)} ms`);
  console.log(`ratio view / plain table:            ${(v / p).toFixed(2)}`);
  console.log(`ratio view / one screen of table:    ${(v / f).toFixed(2)}`);
} finally {
  // Ended as a user ends it, so that the engine stops with it.
  const pid = appPid(home);
  if (pid) {
    process.kill(pid, "SIGTERM");
    await waitForAppExit(home).catch(() => {});
  }
  await app.close();
  home.remove();
}
