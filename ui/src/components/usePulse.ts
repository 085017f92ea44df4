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

const marks = new Map<Element, Motion>();
let timer: ReturnType<typeof setTimeout> | null = null;
let watching = false;

// A turning mark turns about the centre of the page's 20-unit icon grid.
const TURN_CENTRE = 10;

const reducedMotion = () =>
  typeof matchMedia === "function" &&
  matchMedia("(prefers-reduced-motion: reduce)").matches;

// A pulse fades the mark's paint (fill and stroke, inherited by its icon) rather than the mark as a whole:
// an element's own opacity below 1 gives it a layer of its own, drawn apart and blended at every step. A
// turn is the icon group's own SVG transform, not a CSS one on its box, for the same reason. Writing the
// value a mark already has would still cost a style pass.
function setStep(mark: Element, motion: Motion, value: string) {
  if (motion === "turn") {
    if (mark.getAttribute("transform") === (value || null)) return;
    if (value) mark.setAttribute("transform", value);
    else mark.removeAttribute("transform");
    return;
  }
  const style = (mark as HTMLElement).style;
  if (style.getPropertyValue("fill-opacity") === value) return;
  style.setProperty("fill-opacity", value);
  style.setProperty("stroke-opacity", value);
}

function stepValue(motion: Motion, step: number): string {
  return motion === "pulse"
    ? String(stepOpacity(step))
    : `rotate(${turnAngle(step)} ${TURN_CENTRE} ${TURN_CENTRE})`;
}

function draw() {
  const step = pulseStep(Date.now());
  for (const [mark, motion] of marks)
    setStep(
      mark,
      motion,
      mark.hasAttribute(OFF_VIEW_ATTRIBUTE) ? "" : stepValue(motion, step),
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
      if (mark.hasAttribute(OFF_VIEW_ATTRIBUTE)) setStep(mark, motion, "");
    return stop();
  }
  if (timer !== null) return;
  draw();
  schedule();
}

function add(mark: Element, motion: Motion) {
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

function remove(mark: Element, motion: Motion) {
  marks.delete(mark);
  setStep(mark, motion, "");
  update();
}

function useSteppedMotion(
  ref: RefObject<Element | null>,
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

// Turns the SVG group while `turning`, an eighth of a turn a step, and stills it out of view.
export function useTurn(
  ref: RefObject<SVGGElement | null>,
  turning: boolean,
): void {
  useSteppedMotion(ref, "turn", turning);
}
