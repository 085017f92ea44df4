import { useEffect, type RefObject } from "react";
import {
  pulseStep,
  stepOpacity,
  turnAngle,
  untilNextStep,
  untilNextTurn,
  type TurnLane,
} from "./pulseSteps";
import {
  OFF_VIEW_ATTRIBUTE,
  onViewChange,
  useMotionInView,
} from "./useMotionInView";

// One timer steps every pulsing and turning mark, and only while one moves in view on a page that is shown:
// a still screen, or one whose moving marks are all scrolled away, keeps no timer. It wakes at the next step
// of the marks it moves and writes only the marks whose step changed, so that each frame draws only marks
// of one place. A mark out of view stands at rest (full opacity, upright) and costs no frame; the user who
// asks for reduced motion sees every mark still.

type Motion = { kind: "pulse" } | { kind: "turn"; lane: TurnLane };

const marks = new Map<HTMLElement, Motion>();
let timer: ReturnType<typeof setTimeout> | null = null;
let watching = false;

const PROPERTY = { pulse: "opacity", turn: "transform" } as const;

const reducedMotion = () =>
  typeof matchMedia === "function" &&
  matchMedia("(prefers-reduced-motion: reduce)").matches;

function setStyle(mark: HTMLElement, motion: Motion, value: string) {
  // Writing the value a mark already has would still cost a style pass, and a frame.
  const property = PROPERTY[motion.kind];
  if (mark.style[property] !== value) mark.style[property] = value;
}

function stepStyle(motion: Motion, nowMs: number): string {
  return motion.kind === "pulse"
    ? String(stepOpacity(pulseStep(nowMs)))
    : `rotate(${turnAngle(nowMs, motion.lane)}deg)`;
}

const untilNext = (motion: Motion, nowMs: number) =>
  motion.kind === "pulse"
    ? untilNextStep(nowMs)
    : untilNextTurn(nowMs, motion.lane);

function draw() {
  const now = Date.now();
  for (const [mark, motion] of marks)
    setStyle(
      mark,
      motion,
      mark.hasAttribute(OFF_VIEW_ATTRIBUTE) ? "" : stepStyle(motion, now),
    );
}

function stop() {
  if (timer !== null) clearTimeout(timer);
  timer = null;
}

// The next step of any mark in view.
function schedule() {
  const now = Date.now();
  let wait = Infinity;
  for (const [mark, motion] of marks)
    if (!mark.hasAttribute(OFF_VIEW_ATTRIBUTE))
      wait = Math.min(wait, untilNext(motion, now));
  timer = setTimeout(() => {
    draw();
    schedule();
  }, wait);
}

// Runs the timer when it should run and stops it when it should not; draws at once when it runs.
function update() {
  const runs =
    [...marks.keys()].some((mark) => !mark.hasAttribute(OFF_VIEW_ATTRIBUTE)) &&
    document.visibilityState !== "hidden" &&
    !reducedMotion();
  if (!runs) {
    // A mark that went out of view between two steps keeps no step of its own.
    for (const [mark, motion] of marks)
      if (mark.hasAttribute(OFF_VIEW_ATTRIBUTE)) setStyle(mark, motion, "");
    return stop();
  }
  // The marks in view may be others now, with steps of their own: the timer wakes at theirs.
  stop();
  draw();
  schedule();
}

function add(mark: HTMLElement, motion: Motion) {
  marks.set(mark, motion);
  if (!watching) {
    document.addEventListener("visibilitychange", update);
    onViewChange(update);
    watching = true;
  }
  // A mark added while the timer runs takes the current step now, not at the next one.
  update();
}

function remove(mark: HTMLElement, motion: Motion) {
  marks.delete(mark);
  setStyle(mark, motion, "");
  update();
}

function useSteppedMotion(
  ref: RefObject<HTMLElement | null>,
  motion: Motion,
  moving: boolean,
): void {
  useMotionInView(ref, { moving });
  useEffect(() => {
    const mark = ref.current;
    if (!moving || !mark) return;
    add(mark, motion);
    return () => remove(mark, motion);
  }, [ref, motion, moving]);
}

const PULSE: Motion = { kind: "pulse" };
const TURNS: Record<TurnLane, Motion> = {
  0: { kind: "turn", lane: 0 },
  1: { kind: "turn", lane: 1 },
};

// Pulses the element while `pulsing`, in step with every other moving mark, and stills it out of view.
export function usePulse(
  ref: RefObject<HTMLElement | null>,
  pulsing: boolean,
): void {
  useSteppedMotion(ref, PULSE, pulsing);
}

// Turns the element while `turning`, in step with the other turning marks of its lane, and stills it out of
// view. The element must be a box a transform applies to (not a bare inline one).
export function useTurn(
  ref: RefObject<HTMLElement | null>,
  turning: boolean,
  lane: TurnLane = 0,
): void {
  useSteppedMotion(ref, TURNS[lane], turning);
}
