// list_folder as the page receives it, in the real window, against readdir + stat of the same directory in C
// (bench/readdir_stat_floor.cpp, timed inside its own process), for client folders of 1,000, 10,000 and
// 100,000 files, sizes interleaved round by round:
//   - the page's listing as the folder view reads it (ui/src/status/folderListing.ts: the compact form from the
//     page's own scheme, decoded into entries), to the whole list and to its first screen;
//   - the same command through the command channel (post, reply, JSON.parse of the objects), as before.
// Goal: the view's listing at most 3x readdir + stat at 10,000 and 100,000 files.
// Build cmake --build build --target durnavel-sync readdir_stat_floor (a Release build), then run under Xvfb:
//   DURNAVEL_APP=build/durnavel-sync xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- node bench/list_folder_bench.mjs
import { execFileSync } from "node:child_process";
import path from "node:path";
import { clientName, median, setUp } from "./big_folders.mjs";

const SIZES = process.env.BENCH_SIZES ? process.env.BENCH_SIZES.split(",").map(Number) : [1_000, 10_000, 100_000];
const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 7);
const floorBinary = path.join(path.dirname(process.env.DURNAVEL_APP), "bench", "readdir_stat_floor");

const bench = await setUp(SIZES);
const { driver } = bench;
try {
  const figures = Object.fromEntries(SIZES.map((n) => [n, { floor: [], read: [], first: [], channel: [], readBytes: 0, channelBytes: 0 }]));
  const viewRead = (p) =>
    driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       const t0 = performance.now();
       let first = 0;
       window.__listFolder(arguments[0], () => (first = performance.now() - t0)).then(
         (entries) => done([performance.now() - t0, first, entries.length]),
         (e) => done([-1, 0, String(e)]));`,
      p,
    );
  const channelRead = (p) =>
    driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       const t0 = performance.now();
       window.webkit.messageHandlers.durnavel.postMessage(JSON.stringify({ cmd: "list_folder", args: { path: arguments[0] } }))
         .then((reply) => { const answer = JSON.parse(reply); done([performance.now() - t0, answer.value.length, reply.length]); });`,
      p,
    );
  const readBytes = (p) =>
    driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       fetch("/read/list_folder_rows?" + encodeURIComponent(JSON.stringify({ path: arguments[0] })), { cache: "no-store" })
         .then((r) => r.text()).then((t) => done(new TextEncoder().encode(t).length));`,
      p,
    );
  for (const n of SIZES) {
    figures[n].readBytes = await readBytes(`/${clientName(n)}`);
    figures[n].channelBytes = (await channelRead(`/${clientName(n)}`))[2];
  }
  for (let round = 0; round < ROUNDS; round++) {
    for (const n of SIZES) {
      const f = figures[n];
      const p = `/${clientName(n)}`;
      f.floor.push(Number(execFileSync(floorBinary, [bench.dir(n), "1"], { encoding: "utf8" }).split(" ")[0]));
      const [whole, first, count] = await viewRead(p);
      if (count !== n) throw new Error(`listing of ${p}: ${count}`);
      f.read.push(whole);
      f.first.push(first);
      f.channel.push((await channelRead(p))[0]);
    }
  }
  console.log(`list_folder as the page receives it, median of ${ROUNDS} interleaved rounds (ms; ratio to readdir + stat)`);
  console.log("files    readdir+stat  view's read (ratio)   first screen   channel+JSON.parse (ratio)   bytes read / channel");
  for (const n of SIZES) {
    const f = figures[n];
    const floor = median(f.floor);
    const read = median(f.read);
    const channel = median(f.channel);
    console.log(
      `${String(n).padEnd(8)} ${floor.toFixed(1).padStart(10)}   ${read.toFixed(1).padStart(8)} (${(read / floor).toFixed(2)}x)   ${median(f.first).toFixed(1).padStart(10)}   ${channel.toFixed(1).padStart(12)} (${(channel / floor).toFixed(2)}x)        ${(f.readBytes / 1e6).toFixed(2)} MB / ${(f.channelBytes / 1e6).toFixed(2)} MB`,
    );
  }
  console.log("goal: the view's read at most 3x readdir + stat at 10,000 and 100,000 files");
} finally {
  await bench.close();
}
