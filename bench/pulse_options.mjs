// What a pulsing 14 px badge costs the web view, drawn each way it can be drawn: a CSS animation (as the
// page once drew it: opacity eased at display rate), CSS keyframes in steps, a script timer setting the
// opacity a few times a second (as the page now does: 8 steps a cycle, 5 a second; 16, and 1 a second, to
// compare), the page's way with the badge on a layer of its own (will-change) or contained, and all of these
// again with the badge inside a card of twenty rows, against the same badge standing still. Each option in its
// own bare WebKitGTK window (drawing as the application does: no compositing, no memory watch), measured in
// interleaved rounds: CPU of the window's process tree and its context switches, per second, and for the
// options that step, the cost of one step above the still badge.
//
// Without compositing a layer changes nothing of what a step costs: each step still sends the window a new
// shared-memory picture of what changed (memfd_create, ftruncate, mmap and munmap on both sides, about 20
// context switches), whatever the page around the badge.
//
// Run under a display and a session bus, as the window tests:
//   xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- node bench/pulse_options.mjs
// PULSE_MEASURE_S (20) and PULSE_ROUNDS (3) lengthen or shorten a run; PULSE_ONLY picks options.
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { inBareWindow, interleavedRounds, median, windowCost } from "./bare_window.mjs";

const MEASURE_MS = Number(process.env.PULSE_MEASURE_S ?? 20) * 1000;
const ROUNDS = Number(process.env.PULSE_ROUNDS ?? 3);

// The pulse's levels: a cosine from 1 down to 0.35 and back, `steps` of them over 1.6 s.
const level = (step, steps) => (0.35 + (0.65 * (1 + Math.cos((2 * Math.PI * step) / steps))) / 2).toFixed(3);
const steppedKeyframes = (steps) =>
  Array.from({ length: steps }, (_, i) => `${((i * 100) / steps).toFixed(3)}% { opacity: ${level(i, steps)}; }`).join("\n") +
  "100% { opacity: 1; }";
// The page's way: one timer, on the wall clock's step boundaries (`steps` over a cycle of `cycleMs`).
const timer = (steps, cycleMs = 1600) => `<script>
  const badge = document.querySelector(".badge");
  const stepMs = ${cycleMs} / ${steps};
  const levels = ${JSON.stringify(Array.from({ length: steps }, (_, i) => level(i, steps)))};
  const tick = () => {
    const step = Math.floor((Date.now() % ${cycleMs}) / stepMs);
    if (badge.style.opacity !== levels[step]) badge.style.opacity = levels[step];
    setTimeout(tick, stepMs - (Date.now() % stepMs));
  };
  tick();
</script>`;

// Twenty rows of a name, a line under it and a time, the first one's icon carrying the badge.
const CARD_CSS = `.card { width: 700px; margin: 20px; border: 1px solid #ccd; border-radius: 8px; font: 13px sans-serif; }
  .row { display: flex; gap: 12px; align-items: center; padding: 6px 12px; border-top: 1px solid #eef; }
  .icon { position: relative; width: 24px; height: 24px; background: #dde; border-radius: 4px; }
  .icon .badge { position: absolute; right: -6px; bottom: -4px; margin: 0; }
  .text { display: flex; flex-direction: column; flex: 1; } .sub { color: #667; font-size: 12px; }`;
const card = () =>
  `<div class="card"><div class="row"><span class="text">Enviament</span><span class="clock"></span></div>${Array.from(
    { length: 20 },
    (_, i) =>
      `<div class="row"><span class="icon">${i === 0 ? '<span class="badge"></span>' : ""}</span><span class="text"><span>Factura ${i}.pdf</span><span class="sub">Clients › Forn Sala · Anna</span></span><span>10:${String(i).padStart(2, "0")}</span></div>`,
  ).join("")}</div>`;
// A countdown in the card's top right corner, ticking `offsetMs` after each whole second.
const clock = (offsetMs) => `<script>
  const clock = document.querySelector(".clock");
  const tickClock = () => {
    clock.textContent = "S'enviarà d'aquí a " + (59 - new Date().getSeconds());
    setTimeout(tickClock, 1000 - ((Date.now() - ${offsetMs} + 1000) % 1000));
  };
  tickClock();
</script>`;
const BADGE = `.badge { display: inline-block; width: 14px; height: 14px; margin: 40px; border-radius: 50%; background: #2b6cb0; }`;
const OPTIONS = {
  still: { css: "", script: "" },
  smooth: {
    css: "@keyframes pulse { 0%, 100% { opacity: 1; } 50% { opacity: 0.35; } } .badge { animation: pulse 1.6s ease-in-out infinite; }",
    script: "",
  },
  cssSteps8: { css: `@keyframes pulse { ${steppedKeyframes(8)} } .badge { animation: pulse 1.6s step-end infinite; }`, script: "" },
  timer1: { css: "", script: timer(2, 2000) },
  timer8: { css: "", script: timer(8) },
  timer16: { css: "", script: timer(16) },
  // The page's way with the badge on a layer of its own, or its painting held inside its own box.
  timer8Layer: { css: ".badge { will-change: opacity; }", script: timer(8) },
  timer8Contain: { css: ".badge { contain: strict; }", script: timer(8) },
  // The page's way with the badge inside a card of rows, as the waiting card draws it.
  timer8Card: { css: CARD_CSS, body: card(), script: timer(8) },
  timer8CardLayer: { css: `${CARD_CSS} .badge { will-change: opacity; }`, body: card(), script: timer(8) },
  // The card's countdown beside the pulse: its second on a step of the pulse (one frame for both), or apart.
  timer8CardClock: { css: CARD_CSS, body: card(), script: timer(8) + clock(0) },
  timer8CardClockApart: { css: CARD_CSS, body: card(), script: timer(8) + clock(100) },
  timer8CardContain: { css: `${CARD_CSS} .badge { contain: strict; }`, body: card(), script: timer(8) },
};

// Steps drawn a second by the options that step, for the cost of one step above the still badge.
const STEPS_PER_S = Object.fromEntries(
  Object.keys(OPTIONS).flatMap((name) => {
    const steps = name.match(/^timer(\d+)/)?.[1];
    if (!steps) return name === "cssSteps8" ? [[name, 5]] : [];
    return [[name, steps === "1" ? 1 : Number(steps) / 1.6]];
  }),
);

async function measure(name, dir) {
  const { css, script, body = '<span class="badge"></span>' } = OPTIONS[name];
  const page = path.join(dir, `${name}.html`);
  writeFileSync(page, `<!doctype html><html><head><style>${BADGE}${css}</style></head><body>${body}${script}</body></html>`);
  return inBareWindow(page, (pid) => windowCost(pid, MEASURE_MS));
}

const names = process.env.PULSE_ONLY?.split(",") ?? Object.keys(OPTIONS);
const dir = mkdtempSync(path.join(tmpdir(), "pulse-options-"));
let results;
try {
  results = await interleavedRounds(names, ROUNDS, (name) => measure(name, dir));
} finally {
  rmSync(dir, { recursive: true, force: true });
}

const smooth = results.smooth ? median(results.smooth.map((r) => r.cpu)) : NaN;
console.log(`one pulsing badge, ${MEASURE_MS / 1000} s spans, median of ${ROUNDS}:`);
for (const name of names) {
  const cpu = median(results[name].map((r) => r.cpu));
  const switches = median(results[name].map((r) => r.switches));
  const share = Number.isNaN(smooth) ? "" : `, ${(cpu / smooth).toFixed(2)} of the CSS animation`;
  const perStep = STEPS_PER_S[name] && results.still ? `, ${((cpu - median(results.still.map((r) => r.cpu))) / STEPS_PER_S[name]).toFixed(2)} ms a step` : "";
  console.log(`  ${name.padEnd(21)} cpu ${cpu.toFixed(1)} ms/s, ${switches.toFixed(0)} context switches/s${share}${perStep}`);
}
