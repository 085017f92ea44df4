// The steps of marks whose work is under way, on the wall clock, so that marks drawn apart move together.
//
// Drawn smoothly, as a CSS animation, a mark makes the web view paint, send and draw a frame at display rate
// for as long as it runs. Without compositing every frame costs the web view and the window a few
// milliseconds whatever it shows (a new shared-memory picture of the box around all that changed in it), so
// the marks move in a few steps a second, and marks far apart on the screen step on frames of their own: two
// marks on one frame cost a picture of everything between them.
//
// Every mark steps on 400 ms beats of the wall clock. The pulse steps on the beats: full to
// 35% opacity and back over 1.6 s in four steps, 2.5 a second. The fullest step stays a thousandth below
// opaque: a mark that turns opaque and back leaves its drawing layer and takes it again each cycle, and in
// the window those steps cost several times all the other steps together; a thousandth of opacity cannot be
// seen. Turning marks step a sixth of a turn each beat: the arrows look the same after half a turn, so
// three of those steps bring them round, and a step under a quarter turn reads as turning forwards (a third
// of a turn would read as a sixth backwards). The marks of a list's rows (the sidebar's clients) turn on the
// pulse's beats, as the pulsing badges of the rows beside them are near; the footer's, far from both, half a
// beat later. A frame costs the same few milliseconds whatever little it shows, so a syncing screen draws
// 5 frames a second: the rows' marks together, then the footer's.
export const PULSE_MS = 1_600;
export const PULSE_STEPS = 4;
export const STEP_MS = PULSE_MS / PULSE_STEPS;
export const TURN_STEP_MS = 400;
export const TURN_STEP_DEGREES = 60;
// Lanes of turning marks: 0 a mark apart (the footer's), 1 the marks of a list's rows.
export type TurnLane = 0 | 1;

const FAINTEST = 0.35;
const FULLEST = 0.999;

// The step of the pulse at `nowMs`: 0 is full opacity, PULSE_STEPS / 2 the faintest.
export function pulseStep(nowMs: number): number {
  return Math.floor((nowMs % PULSE_MS) / STEP_MS);
}

// The opacity of a step, along a cosine from full (just below 1) down to 0.35 and back.
export function stepOpacity(step: number): number {
  const turn = (2 * Math.PI * step) / PULSE_STEPS;
  const level = FAINTEST + ((1 - FAINTEST) * (1 + Math.cos(turn))) / 2;
  return Math.min(FULLEST, Math.round(level * 1000) / 1000);
}

// Milliseconds from `nowMs` to the pulse's next step.
export function untilNextStep(nowMs: number): number {
  return STEP_MS - (nowMs % STEP_MS);
}

// Where a lane's steps fall within a beat: the rows' on the pulse's, the mark apart half a beat later.
const laneOffset = (lane: TurnLane) => (lane === 0 ? TURN_STEP_MS / 2 : 0);

// The rotation of a turning mark of `lane` at `nowMs`, clockwise in degrees, below a whole turn.
export function turnAngle(nowMs: number, lane: TurnLane): number {
  const steps = Math.floor((nowMs - laneOffset(lane)) / TURN_STEP_MS);
  const perTurn = 360 / TURN_STEP_DEGREES;
  return (((steps % perTurn) + perTurn) % perTurn) * TURN_STEP_DEGREES;
}

// Milliseconds from `nowMs` to the next turn step of `lane`.
export function untilNextTurn(nowMs: number, lane: TurnLane): number {
  const into =
    (((nowMs - laneOffset(lane)) % TURN_STEP_MS) + TURN_STEP_MS) % TURN_STEP_MS;
  return TURN_STEP_MS - into;
}
