import { useEffect, type RefObject } from "react";
import { pulseStep, stepOpacity, turnAngle, untilNextStep } from "./pulseSteps";
import {
  OFF_VIEW_ATTRIBUTE,
  onViewChange,
  useMotionInView,
} from "./useMotionInView";

// One timer steps every pulsing and turning mark, and only while one moves in view on a page that is shown:
// a still screen, or one whose moving marks are all scrolled away, keeps no timer. A mark out of view
// stands at rest (full opacity, upright) and costs no frame; the user who asks for reduced motion sees
// every mark still.

type Motion = "pulse" | "turn";

const marks = new Map<HTMLElement, Motion>();
let timer: ReturnType<typeof setTimeout> | null = null;
let watching = false;

const PROPERTY = { pulse: "opacity", turn: "transform" } as const;

const reducedMotion = () =>
  typeof matchMedia === "function" &&
  matchMedia("(prefers-reduced-motion: reduce)").matches;

function setStyle(mark: HTMLElement, motion: Motion, value: string) {
  // Writing the value a mark already has would still cost a style pass.
  const property = PROPERTY[motion];
  if (mark.style[property] !== value) mark.style[property] = value;
}

function stepStyle(motion: Motion, step: number): string {
  return motion === "pulse"
    ? String(stepOpacity(step))
    : `rotate(${turnAngle(step)}deg)`;
}

function draw() {
  const step = pulseStep(Date.now());
  for (const [mark, motion] of marks)
    setStyle(
      mark,
      motion,
      mark.hasAttribute(OFF_VIEW_ATTRIBUTE) ? "" : stepStyle(motion, step),
    );
}

function stop() {
  if (timer !== null) clearTimeout(timer);
  timer = null;
}

function schedule() {
  timer = setTimeout(() => {
    draw();
    schedule();
  }, untilNextStep(Date.now()));
}

// Runs the timer when it should run and stops it when it should not; draws at once when it starts.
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
  if (timer !== null) return;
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
  if (timer === null) update();
  else draw();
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

// Pulses the element while `pulsing`, in step with every other moving mark, and stills it out of view.
export function usePulse(
  ref: RefObject<HTMLElement | null>,
  pulsing: boolean,
): void {
  useSteppedMotion(ref, "pulse", pulsing);
}

// Turns the element while `turning`, an eighth of a turn a step, and stills it out of view. The element
// must be a box a transform applies to (not a bare inline one).
export function useTurn(
  ref: RefObject<HTMLElement | null>,
  turning: boolean,
): void {
  useSteppedMotion(ref, "turn", turning);
}
