// What the syncing screen's moving marks cost the web view, drawn on different schedules: the turning arrows
// of a syncing client's row in the sidebar and of the footer, and the pulsing badges of the files coming in,
// placed where the main screen places them (on a still copy of the main screen kept by the idle bench), each
// option in its own bare WebKitGTK window drawing as the application does (no compositing, no memory watch),
// measured in interleaved rounds against the same screen with its marks standing still: CPU of the window's
// process tree and its context switches, per second. With TURN_FRAMES_S set, it counts instead the frames
// each option draws and their size, which the load of the machine does not change: the shared-memory
// pictures the web process makes (strace of its ftruncate calls, 4 bytes a pixel) over that many seconds.
//
// Without compositing each frame sends the window one shared-memory picture of the bounding box of all that
// changed in it: marks far apart stepping on one frame cost a picture of everything between them, the same
// marks stepping on frames of their own cost several small ones.
//
// Keep a copy first (IDLE_KEEP_COPY=/tmp/main-screen.html with the idle bench's group main), then run under a
// display and a session bus, as the window tests:
//   xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- env TURN_COPY=/tmp/main-screen.html node bench/turn_options.mjs
// TURN_MEASURE_S (20) and TURN_ROUNDS (3) lengthen or shorten a run; TURN_ONLY picks options.
import { spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { inBareWindow, interleavedRounds, median, windowCost } from "./bare_window.mjs";
import { tree } from "./process_tree.mjs";

const MEASURE_MS = Number(process.env.TURN_MEASURE_S ?? 20) * 1000;
const ROUNDS = Number(process.env.TURN_ROUNDS ?? 3);
if (!process.env.TURN_COPY) throw new Error("TURN_COPY names the main screen's copy kept by the idle bench");

// The arrows as the page draws them (20-unit square, current colour) and a file row's downloading badge.
const ARROWS = (size) =>
  `<svg width="${size}" height="${size}" viewBox="0 0 20 20" fill="none" stroke="currentColor" stroke-width="1.5" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true"><path d="M15.5 8.25A5.75 5.75 0 0 0 5.2 6.4L4 7.75"/><path d="M4 4.5v3.25h3.25"/><path d="M4.5 11.75a5.75 5.75 0 0 0 10.3 1.85L16 12.25"/><path d="M16 15.5v-3.25h-3.25"/></svg>`;
const BADGE = `<span class="status-badge status-badge-pulse" style="color: var(--tone-progress-fg)" role="img"><svg width="14" height="14" viewBox="0 0 16 16" fill="currentColor"><path d="M7.2 1h1.6v6.1l2.2-2.2 1.1 1.1L8 10.1 3.9 6l1.1-1.1 2.2 2.2zM1.5 9.5H3v3h10v-3h1.5V14h-13z"/></svg></span>`;

// The syncing screen on the still copy: the first client's row and the footer turn, the first four files pulse.
function syncingScreen(copy) {
  let html = copy.replace(/<meta http-equiv="Content-Security-Policy"[^>]*>/, "");
  html = html.replace(
    /(<span class="nav-item-label">Client 0<\/span>)/,
    `$1<span class="client-mark tone-progress" role="img"><span class="turning" data-mark="row">${ARROWS(14)}</span></span>`,
  );
  html = html.replace(
    /(<div class="sync-footer-word tone-)[a-z]+(" data-state=")upToDate(">)<svg[\s\S]*?<\/svg>(<span class="sync-footer-text">)[^<]*/,
    `$1progress$2syncing$3<span class="turning" data-mark="footer">${ARROWS(16)}</span>$4Sincronitzant · Falten 4 fitxers`,
  );
  let badges = 0;
  html = html.replace(/(<span class="row-icon">[\s\S]*?<\/svg>)/g, (icon) => (badges++ < 4 ? icon.replace(/<\/svg>$/, `</svg>${BADGE}`) : icon));
  if (!html.includes('data-mark="row"') || !html.includes('data-mark="footer"') || badges === 0)
    throw new Error("the copy has not the main screen's client rows, footer and file rows");
  return html;
}

// Each group of marks steps on its own timer: every `stepMs`, `offsetMs` after the wall clock's step, turning
// by `angle` (the arrows) or along the pulse's levels (the badges). Marks left out stand still.
const page = ({ groups, contain }) => `<style>${contain ? ".client-mark { width: 14px; height: 14px; contain: strict; }" : ""}</style><script>
  // A pulse of 1.6 s in eight steps, or in four.
  const LEVELS = { 200: [0.999, 0.905, 0.675, 0.445, 0.35, 0.445, 0.675, 0.905], 400: [0.999, 0.675, 0.35, 0.675] };
  const groups = ${JSON.stringify(groups)};
  for (const g of groups) {
    const marks = [...document.querySelectorAll(g.selector)];
    const tick = () => {
      const now = Date.now() - g.offsetMs;
      const step = Math.floor(now / g.stepMs);
      for (const m of marks) {
        if (g.angle) {
          const value = "rotate(" + ((step * g.angle) % 360) + "deg)";
          if (m.style.transform !== value) m.style.transform = value;
        } else {
          const levels = LEVELS[g.stepMs];
          const value = String(levels[step % levels.length]);
          if (m.style.opacity !== value) m.style.opacity = value;
        }
      }
      setTimeout(tick, g.stepMs - (now % g.stepMs));
    };
    tick();
  }
</script>`;
const ROW = '[data-mark="row"]';
const FOOTER = '[data-mark="footer"]';
const BADGES = ".status-badge-pulse";
const turn = (selector, stepMs, angle, offsetMs = 0) => ({ selector, stepMs, angle, offsetMs });
const pulse = (selector, stepMs, offsetMs = 0) => ({ selector, stepMs, angle: 0, offsetMs });
// A turning mark in a scrolled list (the sidebar's client rows) repaints the whole list at each step: in a box
// of strict containment (the page's client mark now), it repaints its own box.
const OPTIONS = {
  still: { groups: [] },
  // As the page draws them before: every mark on one timer, an eighth of a turn or a pulse level 5 times a second.
  together: { groups: [turn(`${ROW},${FOOTER}`, 200, 45), pulse(BADGES, 200)] },
  // Each kind of mark alone, uncontained and contained.
  rowAlone: { groups: [turn(ROW, 200, 45)] },
  rowAloneContained: { groups: [turn(ROW, 200, 45)], contain: true },
  footerAlone: { groups: [turn(FOOTER, 200, 45)] },
  badgesAlone: { groups: [pulse(BADGES, 200)] },
  togetherContained: { groups: [turn(`${ROW},${FOOTER}`, 200, 45), pulse(BADGES, 200)], contain: true },
  // The same steps, each place on frames of its own.
  apartContained: { groups: [turn(ROW, 200, 45, 0), turn(FOOTER, 200, 45, 66), pulse(BADGES, 200, 133)], contain: true },
  // Fewer steps: the arrows look the same after half a turn, so a sixth of a turn 3 times a second still reads
  // as one turn a second (a third of a turn would read as turning backwards); apart from the pulse's steps.
  sixth3Contained: { groups: [turn(`${ROW},${FOOTER}`, 1000 / 3, 60, 100), pulse(BADGES, 200)], contain: true },
  sixth3ApartContained: { groups: [turn(ROW, 1000 / 3, 60, 100), turn(FOOTER, 1000 / 3, 60, 266), pulse(BADGES, 200)], contain: true },
  sixth3Pulse4Contained: { groups: [turn(`${ROW},${FOOTER}`, 1000 / 3, 60, 100), pulse(BADGES, 400)], contain: true },
  footerOnlySixth3: { groups: [turn(FOOTER, 1000 / 3, 60)], contain: true },
  // 100 ms slots, the pulse on even ones, the footer's and the rows' arrows a sixth of a turn each 400 ms on
  // odd slots of their own; the same with the pulse in four steps, and without the pulse.
  lanes: { groups: [turn(FOOTER, 400, 60, 100), turn(ROW, 400, 60, 300), pulse(BADGES, 200)], contain: true },
  lanesPulse4: { groups: [turn(FOOTER, 400, 60, 100), turn(ROW, 400, 60, 300), pulse(BADGES, 400)], contain: true },
  lanesNoPulse: { groups: [turn(FOOTER, 400, 60, 100), turn(ROW, 400, 60, 300)], contain: true },
  // The rows' arrows on the pulse's frames (the file rows' badges stand beside the sidebar), the footer's on
  // odd slots apart; and the page's way now, every mark on 400 ms beats: the pulse in four steps with the
  // rows' arrows, the footer's half a beat later.
  rowsWithPulse: { groups: [turn(ROW, 400, 60, 0), pulse(BADGES, 200), turn(FOOTER, 400, 60, 100)], contain: true },
  rowsWithPulse4: { groups: [turn(ROW, 400, 60, 0), pulse(BADGES, 400), turn(FOOTER, 400, 60, 200)], contain: true },
  // Every mark on the pulse's frames: fewer frames, half of them a picture from the file rows to the footer.
  allWithPulse: { groups: [turn(ROW, 400, 60, 0), pulse(BADGES, 200), turn(FOOTER, 400, 60, 0)], contain: true },
};

// The option's page: the still copy with the option's marks and schedule.
function optionPage(name, dir, screen) {
  const file = path.join(dir, `${name}.html`);
  writeFileSync(file, screen.replace("</body>", `${page(OPTIONS[name])}</body>`));
  return file;
}

// The frames an option draws over `seconds`: the count and the pixels of the pictures the web process sends.
function frames(name, dir, screen, seconds) {
  return inBareWindow(optionPage(name, dir, screen), (pid) => {
    const web = tree(pid).find((p) => readFileSync(`/proc/${p}/comm`, "utf8").startsWith("WebKitWebProces"));
    const traced = spawnSync("timeout", [String(seconds), "strace", "-f", "-e", "trace=ftruncate", "-p", String(web)], { encoding: "utf8" });
    const sizes = [...traced.stderr.matchAll(/ftruncate\(\d+, (\d+)\)/g)].map((m) => Number(m[1]) / 4);
    return { frames: sizes.length / seconds, pixels: sizes.reduce((a, b) => a + b, 0) / seconds, largest: Math.max(0, ...sizes) };
  });
}

const screen = syncingScreen(readFileSync(process.env.TURN_COPY, "utf8"));
const names = process.env.TURN_ONLY?.split(",") ?? Object.keys(OPTIONS);
// TURN_WRITE names a folder to write the options' pages into, to look at them, instead of measuring.
if (process.env.TURN_WRITE) {
  for (const name of names) optionPage(name, process.env.TURN_WRITE, screen);
  process.exit(0);
}
const dir = mkdtempSync(path.join(tmpdir(), "turn-options-"));
if (process.env.TURN_FRAMES_S) {
  console.log(`the syncing screen's frames, over ${process.env.TURN_FRAMES_S} s:`);
  for (const name of names) {
    const { frames: perSecond, pixels, largest } = await frames(name, dir, screen, Number(process.env.TURN_FRAMES_S));
    console.log(`  ${name.padEnd(21)} ${perSecond.toFixed(1)} frames/s, ${(pixels / 1000).toFixed(1)} kpx/s, largest ${largest} px`);
  }
  rmSync(dir, { recursive: true, force: true });
  process.exit(0);
}
let results;
try {
  results = await interleavedRounds(names, ROUNDS, (name) =>
    inBareWindow(optionPage(name, dir, screen), (pid) => windowCost(pid, MEASURE_MS)),
  );
} finally {
  rmSync(dir, { recursive: true, force: true });
}

const still = results.still ? median(results.still.map((r) => r.cpu)) : NaN;
console.log(`the syncing screen's marks, ${MEASURE_MS / 1000} s spans, median of ${ROUNDS}:`);
for (const name of names) {
  const cpu = median(results[name].map((r) => r.cpu));
  const switches = median(results[name].map((r) => r.switches));
  const ratio = Number.isNaN(still) ? "" : `, ${(cpu / still).toFixed(2)}x the still screen`;
  console.log(`  ${name.padEnd(19)} cpu ${cpu.toFixed(1)} ms/s, ${switches.toFixed(0)} context switches/s${ratio}`);
}
