// The pulse of marks whose work is under way: its steps on the wall clock, and the one timer that draws them,
// which runs only while a mark pulses on a shown page and the user has not asked for reduced motion.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, useRef } from "react";
import { setPageShown } from "../testing/pageShown";
import { cleanup, render } from "../testing/render";
import {
  PULSE_MS,
  PULSE_STEPS,
  TURN_STEP_MS,
  pulseStep,
  stepOpacity,
  turnAngle,
  untilNextStep,
  untilNextTurn,
  type TurnLane,
} from "./pulseSteps";
import { usePulse, useTurn } from "./usePulse";

describe("pulse steps", () => {
  it.each([
    // wall clock, step, opacity, ms to the next step
    [0, 0, 0.999, 400],
    [399, 0, 0.999, 1],
    [400, 1, 0.675, 400],
    [800, 2, 0.35, 400],
    [1_200, 3, 0.675, 400],
    [1_599, 3, 0.675, 1],
    [1_600, 0, 0.999, 400],
    [1_700_000_000_923, 2, 0.35, 277],
  ])(
    "at %i ms: step %i, opacity %f, next in %i ms",
    (now, step, opacity, next) => {
      expect(pulseStep(now)).toBe(step);
      expect(stepOpacity(step)).toBe(opacity);
      expect(untilNextStep(now)).toBe(next);
    },
  );

  it.each([
    // wall clock, lane, turn in degrees, ms to the lane's next step
    [0, 0, 300, 200],
    [199, 0, 300, 1],
    [200, 0, 0, 400],
    [600, 0, 60, 400],
    [2_599, 0, 300, 1],
    [2_600, 0, 0, 400],
    [0, 1, 0, 400],
    [399, 1, 0, 1],
    [700, 1, 60, 100],
    [2_400, 1, 0, 400],
    [1_700_000_000_923, 0, 180, 77],
    [1_700_000_000_923, 1, 240, 277],
  ] as [number, TurnLane, number, number][])(
    "at %i ms lane %i is turned %i°, its next step in %i ms",
    (now, lane, angle, next) => {
      expect(turnAngle(now, lane)).toBe(angle);
      expect(untilNextTurn(now, lane)).toBe(next);
    },
  );

  // Two places far apart stepping at one instant would draw one frame of everything between them: the
  // footer's mark steps half a beat away from any other step; the rows' marks step only with the pulse.
  it("the footer's arrows step half a beat apart from the pulse and the rows, the rows' arrows with the pulse", () => {
    const instants = (until: (now: number) => number) => {
      const seen = new Set<number>();
      for (let now = 0; now < 4_800; now += until(now))
        seen.add(now + until(now));
      return [...seen];
    };
    const pulse = instants(untilNextStep);
    const apart = instants((now) => untilNextTurn(now, 0));
    const rows = instants((now) => untilNextTurn(now, 1));
    for (const at of apart)
      for (const other of [...pulse, ...rows])
        expect(Math.abs(at - other)).toBeGreaterThanOrEqual(TURN_STEP_MS / 2);
    expect(rows.filter((at) => !pulse.includes(at))).toEqual([]);
  });

  // The arrows look the same after half a turn: each step must read as a turn forwards.
  it("a turning mark comes round in steps under a quarter turn, and at least once a second and a half", () => {
    const angles = Array.from({ length: 7 }, (_, i) =>
      turnAngle(TURN_STEP_MS / 2 + TURN_STEP_MS * i, 0),
    );
    const steps = angles.slice(1).map((a, i) => (a - angles[i] + 360) % 360);
    expect(new Set(steps)).toEqual(new Set([steps[0]]));
    expect(steps[0]).toBeGreaterThan(0);
    expect(steps[0]).toBeLessThan(90);
    expect(180 % steps[0]).toBe(0);
    expect(((180 / steps[0]) * TURN_STEP_MS) / 1000).toBeLessThanOrEqual(1.5);
  });

  // A mark turning opaque and back would change drawing layers twice a cycle, the dearest frames of all.
  it("a cycle is symmetric, full but never opaque at its start, and faintest at its middle", () => {
    const levels = Array.from({ length: PULSE_STEPS }, (_, step) =>
      stepOpacity(step),
    );
    expect(levels[0]).toBe(0.999);
    expect(levels[PULSE_STEPS / 2]).toBe(0.35);
    for (let step = 1; step < PULSE_STEPS; step++)
      expect(levels[step]).toBe(levels[PULSE_STEPS - step]);
  });

  // Every mark on one beat: a pulse step between two turn steps would be a frame of its own.
  it("the pulse steps on the turning marks' beat", () => {
    expect(PULSE_MS % TURN_STEP_MS).toBe(0);
    expect(PULSE_MS / PULSE_STEPS).toBe(TURN_STEP_MS);
  });
});

function Mark({ pulsing, name }: { pulsing: boolean; name: string }) {
  const ref = useRef<HTMLSpanElement>(null);
  usePulse(ref, pulsing);
  return <span ref={ref} data-name={name} />;
}

function TurningMark({
  turning,
  name,
  lane,
}: {
  turning: boolean;
  name: string;
  lane?: TurnLane;
}) {
  const ref = useRef<HTMLSpanElement>(null);
  useTurn(ref, turning, lane);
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
    expect([opacity("a"), opacity("b")]).toEqual(["0.675", "0.675"]);
    advance(100);
    expect([opacity("a"), opacity("b")]).toEqual(["0.35", "0.35"]);
    expect(vi.getTimerCount()).toBe(1);

    first.rerender(<Mark pulsing={false} name="a" />);
    expect(opacity("a")).toBe("");
    cleanup();
    expect(vi.getTimerCount()).toBe(0);
  });

  it("turning marks step on the pulse's one timer, each lane on its own slots, and stand upright once still", () => {
    render(<Mark pulsing name="a" />);
    const turning = render(<TurningMark turning name="t" />);
    render(<TurningMark turning lane={1} name="u" />);
    // What every mark shows after each slot: the footer's lane steps alone, the rows' with the pulse.
    const seen = [];
    for (let slot = 0; slot < 8; slot++) {
      if (slot) advance(100);
      seen.push([opacity("a"), turn("t"), turn("u")]);
    }
    expect(seen).toEqual([
      ["0.999", "rotate(180deg)", "rotate(240deg)"],
      ["0.999", "rotate(180deg)", "rotate(240deg)"],
      ["0.999", "rotate(240deg)", "rotate(240deg)"],
      ["0.999", "rotate(240deg)", "rotate(240deg)"],
      ["0.675", "rotate(240deg)", "rotate(300deg)"],
      ["0.675", "rotate(240deg)", "rotate(300deg)"],
      ["0.675", "rotate(300deg)", "rotate(300deg)"],
      ["0.675", "rotate(300deg)", "rotate(300deg)"],
    ]);
    expect(vi.getTimerCount()).toBe(1);

    turning.rerender(<TurningMark turning={false} name="t" />);
    expect(turn("t")).toBe("");
    cleanup();
    expect(vi.getTimerCount()).toBe(0);
    render(<TurningMark turning name="v" />);
    expect(vi.getTimerCount()).toBe(1);
  });

  it("a turning mark alone wakes the timer only at its own steps", () => {
    render(<TurningMark turning name="t" />);
    const wakes = vi.spyOn(globalThis, "setTimeout");
    advance(1_200);
    expect(wakes).toHaveBeenCalledTimes(3);
    expect(turn("t")).toBe("rotate(0deg)");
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
