// The pulse of marks whose work is under way: its steps on the wall clock, and the one timer that draws them,
// which runs only while a mark pulses on a shown page and the user has not asked for reduced motion.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, useRef } from "react";
import { setPageShown } from "../testing/pageShown";
import { cleanup, render } from "../testing/render";
import {
  STEP_MS,
  pulseStep,
  stepOpacity,
  turnAngle,
  untilNextStep,
} from "./pulseSteps";
import { usePulse, useTurn } from "./usePulse";

describe("pulse steps", () => {
  it.each([
    // wall clock, step, opacity, turn in degrees, ms to the next step
    [0, 0, 0.999, 0, 200],
    [199, 0, 0.999, 0, 1],
    [200, 1, 0.905, 45, 200],
    [800, 4, 0.35, 180, 200],
    [1_400, 7, 0.905, 315, 200],
    [1_599, 7, 0.905, 315, 1],
    [1_600, 0, 0.999, 0, 200],
    [1_700_000_000_923, 4, 0.35, 180, 77],
  ])(
    "at %i ms: step %i, opacity %f, turned %i°, next in %i ms",
    (now, step, opacity, angle, next) => {
      expect(pulseStep(now)).toBe(step);
      expect(stepOpacity(step)).toBe(opacity);
      expect(turnAngle(step)).toBe(angle);
      expect(untilNextStep(now)).toBe(next);
    },
  );

  // A mark turning opaque and back would change drawing layers twice a cycle, the dearest frames of all.
  it("a cycle is symmetric, full but never opaque at its start, and faintest at its middle", () => {
    const levels = Array.from({ length: 8 }, (_, step) => stepOpacity(step));
    expect(Math.max(...levels)).toBe(0.999);
    expect(Math.min(...levels)).toBe(0.35);
    for (let step = 1; step < 8; step++)
      expect(levels[step]).toBe(levels[8 - step]);
  });

  it("a whole second falls on a step, so a clock of seconds ticks with the pulse", () => {
    expect(1_000 % STEP_MS).toBe(0);
  });
});

function Mark({ pulsing, name }: { pulsing: boolean; name: string }) {
  const ref = useRef<HTMLSpanElement>(null);
  usePulse(ref, pulsing);
  return <span ref={ref} data-name={name} />;
}

function TurningMark({ turning, name }: { turning: boolean; name: string }) {
  const ref = useRef<HTMLSpanElement>(null);
  useTurn(ref, turning);
  return <span ref={ref} data-name={name} />;
}

describe("the pulse's timer", () => {
  const style = (name: string) =>
    document.querySelector<HTMLElement>(`[data-name="${name}"]`)!.style;
  const opacity = (name: string) => style(name).opacity;
  const turn = (name: string) => style(name).transform;
  const advance = (ms: number) => act(() => void vi.advanceTimersByTime(ms));

  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(1_000_000_000); // a whole cycle
  });
  afterEach(() => {
    cleanup();
    setPageShown(true);
    vi.unstubAllGlobals();
    vi.useRealTimers();
  });

  it("marks drawn apart pulse together, a step at a time, and nothing runs once none pulses", () => {
    const first = render(<Mark pulsing name="a" />);
    expect(opacity("a")).toBe("0.999");
    advance(700);
    render(<Mark pulsing name="b" />);
    expect([opacity("a"), opacity("b")]).toEqual(["0.445", "0.445"]);
    advance(100);
    expect([opacity("a"), opacity("b")]).toEqual(["0.35", "0.35"]);
    expect(vi.getTimerCount()).toBe(1);

    first.rerender(<Mark pulsing={false} name="a" />);
    expect(opacity("a")).toBe("");
    cleanup();
    expect(vi.getTimerCount()).toBe(0);
  });

  it("turning marks step on the pulse's one timer, an eighth of a turn a step, and stand upright once still", () => {
    render(<Mark pulsing name="a" />);
    const turning = render(<TurningMark turning name="t" />);
    expect(turn("t")).toBe("rotate(0deg)");
    advance(200);
    expect([opacity("a"), turn("t")]).toEqual(["0.905", "rotate(45deg)"]);
    advance(600);
    expect([opacity("a"), turn("t")]).toEqual(["0.35", "rotate(180deg)"]);
    expect(vi.getTimerCount()).toBe(1);

    turning.rerender(<TurningMark turning={false} name="t" />);
    expect(turn("t")).toBe("");
    cleanup();
    expect(vi.getTimerCount()).toBe(0);
    render(<TurningMark turning name="u" />);
    expect(vi.getTimerCount()).toBe(1);
  });

  it("keeps no timer on a hidden page, and takes the current step when shown again", () => {
    render(<Mark pulsing name="a" />);
    setPageShown(false);
    expect(vi.getTimerCount()).toBe(0);
    advance(400);
    setPageShown(true);
    expect(opacity("a")).toBe("0.675");
    expect(vi.getTimerCount()).toBe(1);
  });

  it("keeps no timer while every pulsing mark is out of view, and takes the current step back in view", () => {
    // The one observer of marks in view, driven by hand.
    let seen: (
      entries: { target: Element; isIntersecting: boolean }[],
    ) => void = () => {};
    vi.stubGlobal(
      "IntersectionObserver",
      class {
        constructor(callback: typeof seen) {
          seen = callback;
        }
        observe() {}
        unobserve() {}
      },
    );
    render(<Mark pulsing name="a" />);
    render(<Mark pulsing name="b" />);
    const mark = (name: string) =>
      document.querySelector(`[data-name="${name}"]`)!;
    advance(800);
    act(() => seen([{ target: mark("a"), isIntersecting: false }]));
    expect(vi.getTimerCount()).toBe(1);
    act(() => seen([{ target: mark("b"), isIntersecting: false }]));
    expect(vi.getTimerCount()).toBe(0);
    expect([opacity("a"), opacity("b")]).toEqual(["", ""]);
    advance(400);
    act(() => seen([{ target: mark("b"), isIntersecting: true }]));
    expect(vi.getTimerCount()).toBe(1);
    expect([opacity("a"), opacity("b")]).toEqual(["", "0.675"]);
  });

  it("stands still for a user who asks for reduced motion", () => {
    vi.stubGlobal("matchMedia", (query: string) => ({
      matches: query === "(prefers-reduced-motion: reduce)",
    }));
    render(<Mark pulsing name="a" />);
    advance(800);
    expect(opacity("a")).toBe("");
    expect(vi.getTimerCount()).toBe(0);
  });
});
