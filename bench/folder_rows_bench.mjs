// Click to the first frame with rows in the real window, for client folders of 1,000, 10,000 and 100,000
// files in the same run (sizes interleaved), and the view against the floor of any list that draws only what
// shows: one screen of a plain DOM table, drawn from the same listing in the same run.
// Goals: the first rows of the 100,000-file folder within 2x the time of the 1,000-file folder's; the view
// within 2x one screen of the plain table.
// Build a Release durnavel-sync, then run under Xvfb with a private D-Bus session, like the window tests:
//   DURNAVEL_APP=build/durnavel-sync xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- node bench/folder_rows_bench.mjs
// The view's figures run from the click (and, apart, from the moment its first rows arrive: the page's
// first "folder-listed" mark) to the frame after the one that first shows its rows.
import { clientName, median, setUp } from "./big_folders.mjs";
import { waitFor } from "../tests/window/harness.mjs";

const SIZES = process.env.BENCH_SIZES ? process.env.BENCH_SIZES.split(",").map(Number) : [1_000, 10_000, 100_000];
const RUNS = Number(process.env.BENCH_ROUNDS ?? 7);
// The view's row height, for the number of rows one screen shows.
const ROW_HEIGHT = 46;

const bench = await setUp(SIZES);
const { driver } = bench;
try {
  const navItemsShown = () =>
    driver
      .executeScript(
        `const labels = [...document.querySelectorAll('.nav-item-label')].map((l) => l.textContent);
         return labels.includes('Activitat') && ${JSON.stringify(SIZES.map(clientName))}.every((c) => labels.includes(c))`,
      )
      .catch(() => false);
  const figures = Object.fromEntries(SIZES.map((n) => [n, { click: [], listed: [], screen: [] }]));
  for (let run = 0; run < RUNS; run++) {
    for (const n of SIZES) {
      // The page may still be settling after its reload (or after the last run's refreshes).
      await waitFor(navItemsShown, 60_000, "the nav items");
      const [click, listed] = await driver.executeAsyncScript(`
        const done = arguments[arguments.length - 1];
        const go = (text) => {
          const items = [...document.querySelectorAll(".nav-item")];
          const item = items.find((b) => b.querySelector(".nav-item-label")?.textContent === text);
          if (!item) throw new Error("no nav item " + text);
          item.click();
        };
        go("Activitat");
        setTimeout(() => {
          performance.clearMarks("folder-listed");
          const t0 = performance.now();
          go(${JSON.stringify(clientName(n))});
          const shown = () => document.querySelector(".rows-block .file-row") !== null;
          const finish = () =>
            requestAnimationFrame(() => requestAnimationFrame(() => {
              const end = performance.now();
              const listed = performance.getEntriesByName("folder-listed")[0].startTime;
              done([end - t0, end - listed]);
            }));
          if (shown()) finish();
          else {
            const watch = new MutationObserver(() => {
              if (!shown()) return;
              watch.disconnect();
              finish();
            });
            watch.observe(document.body, { childList: true, subtree: true });
          }
        }, 300);`);
      figures[n].click.push(click);
      figures[n].listed.push(listed);
      // The floor: one screen of a plain table drawn from the same listing, to the frame after it shows.
      figures[n].screen.push(
        await driver.executeAsyncScript(
          `const done = arguments[arguments.length - 1];
           window.__listFolder(arguments[0]).then((entries) => {
             const t1 = performance.now();
             const host = document.createElement("div");
             host.style.cssText = "position:fixed;inset:0;overflow:auto;background:var(--surface);z-index:9";
             const body = document.createElement("tbody");
             for (const e of entries.slice(0, Math.ceil(innerHeight / ${ROW_HEIGHT}))) {
               const tr = document.createElement("tr");
               for (const v of [e.name, e.size + " B", new Date(e.modifiedMs).toLocaleTimeString()]) {
                 const td = document.createElement("td");
                 td.textContent = v;
                 tr.appendChild(td);
               }
               body.appendChild(tr);
             }
             const table = document.createElement("table");
             table.appendChild(body);
             host.appendChild(table);
             document.body.appendChild(host);
             requestAnimationFrame(() => requestAnimationFrame(() => {
               done(performance.now() - t1);
               host.remove();
             }));
           });`,
          `/${clientName(n)}`,
        ),
      );
    }
  }
  console.log(`click to first rows, median of ${RUNS} runs, sizes interleaved (ms)`);
  console.log("files     click to rows   listing to rows   one screen of a plain table   view / one screen");
  for (const n of SIZES) {
    const f = figures[n];
    const listed = median(f.listed);
    const screen = median(f.screen);
    console.log(
      `${String(n).padEnd(8)} ${median(f.click).toFixed(1).padStart(12)}   ${listed.toFixed(1).padStart(14)}   ${screen.toFixed(1).padStart(26)}   ${(listed / screen).toFixed(2).padStart(14)}x`,
    );
  }
  const [small, large] = [SIZES[0], SIZES.at(-1)];
  console.log(
    `first rows of ${large} files / of ${small} files: ${(median(figures[large].click) / median(figures[small].click)).toFixed(2)}x (goal: at most 2x)`,
  );
} finally {
  await bench.close();
}
