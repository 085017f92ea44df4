import { useEffect, type RefObject } from "react";
import { pulseStep, stepOpacity, untilNextStep } from "./pulseSteps";
import {
  OFF_VIEW_ATTRIBUTE,
  onViewChange,
  useMotionInView,
} from "./useMotionInView";

// One timer steps every pulsing mark, and only while one pulses in view on a page that is shown: a still
// screen, or one whose pulsing marks are all scrolled away, keeps no timer. A mark out of view keeps its full opacity and costs no frame; the user who asks for
// reduced motion sees every mark still.

const marks = new Set<HTMLElement>();
let timer: ReturnType<typeof setTimeout> | null = null;
let watching = false;

const reducedMotion = () =>
  typeof matchMedia === "function" &&
  matchMedia("(prefers-reduced-motion: reduce)").matches;

function setOpacity(mark: HTMLElement, opacity: string) {
  // Writing the value a mark already has would still cost a style pass.
  if (mark.style.opacity !== opacity) mark.style.opacity = opacity;
}

function draw() {
  const opacity = String(stepOpacity(pulseStep(Date.now())));
  for (const mark of marks)
    setOpacity(mark, mark.hasAttribute(OFF_VIEW_ATTRIBUTE) ? "" : opacity);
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
    [...marks].some((mark) => !mark.hasAttribute(OFF_VIEW_ATTRIBUTE)) &&
    document.visibilityState !== "hidden" &&
    !reducedMotion();
  if (!runs) {
    // A mark that went out of view between two steps keeps no faint step of its own.
    for (const mark of marks)
      if (mark.hasAttribute(OFF_VIEW_ATTRIBUTE)) setOpacity(mark, "");
    return stop();
  }
  if (timer !== null) return;
  draw();
  schedule();
}

function add(mark: HTMLElement) {
  marks.add(mark);
  if (!watching) {
    document.addEventListener("visibilitychange", update);
    onViewChange(update);
    watching = true;
  }
  // A mark added while the timer runs takes the current step now, not at the next one.
  if (timer === null) update();
  else draw();
}

function remove(mark: HTMLElement) {
  marks.delete(mark);
  mark.style.opacity = "";
  update();
}

// Pulses the element while `pulsing`, in step with every other pulsing mark, and stills it out of view.
export function usePulse(
  ref: RefObject<HTMLElement | null>,
  pulsing: boolean,
): void {
  useMotionInView(ref, { moving: pulsing });
  useEffect(() => {
    const mark = ref.current;
    if (!pulsing || !mark) return;
    add(mark);
    return () => remove(mark);
  }, [ref, pulsing]);
}
