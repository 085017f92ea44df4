// The pulse of a mark whose work is under way: full to 35% opacity and back over 1.6 s, drawn as a few
// steps a second; a turning mark turns on the same steps, an eighth of a turn each. Drawn smoothly, as a
// CSS animation, either makes the web view paint, send and draw a frame at display rate for as long as it
// runs (about 90 ms of CPU a second for one 14 px badge without a GPU); eight steps a cycle read as the
// same motion for a tenth of that. The phase is the wall clock's, so marks drawn apart move together, and a
// clock ticking on whole seconds falls on a step. The fullest step stays a thousandth below opaque: a mark
// that turns opaque and back leaves its drawing layer and takes it again twice a cycle, and in the window
// those two steps cost the web view and the window several times all the other steps together; a
// thousandth of opacity cannot be seen.
export const PULSE_MS = 1_600;
export const PULSE_STEPS = 8;
export const STEP_MS = PULSE_MS / PULSE_STEPS;

const FAINTEST = 0.35;
const FULLEST = 0.999;

// The step of the cycle at `nowMs`: 0 is full opacity, PULSE_STEPS / 2 the faintest.
export function pulseStep(nowMs: number): number {
  return Math.floor((nowMs % PULSE_MS) / STEP_MS);
}

// The opacity of a step, along a cosine from full (just below 1) down to 0.35 and back.
export function stepOpacity(step: number): number {
  const turn = (2 * Math.PI * step) / PULSE_STEPS;
  const level = FAINTEST + ((1 - FAINTEST) * (1 + Math.cos(turn))) / 2;
  return Math.min(FULLEST, Math.round(level * 1000) / 1000);
}

// The rotation of a turning mark at a step, clockwise in degrees: a whole turn per cycle.
export function turnAngle(step: number): number {
  return (360 * step) / PULSE_STEPS;
}

// Milliseconds from `nowMs` to the start of the next step.
export function untilNextStep(nowMs: number): number {
  return STEP_MS - (nowMs % STEP_MS);
}
