import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createFakeBridge } from "../../../testing/fakeBridge";

const bridge = vi.hoisted(() => ({
  current: null as never as ReturnType<typeof createFakeBridge>,
}));
vi.mock("../../../shell/bridge", () => ({
  invoke: (...a: unknown[]) =>
    (bridge.current.invoke as (...x: unknown[]) => unknown)(...a),
  listen: (...a: unknown[]) =>
    (bridge.current.listen as (...x: unknown[]) => unknown)(...a),
}));

import { act } from "react";
import { cleanup, render, settle } from "../../../testing/render";
import { useInterval } from "./useInterval";
import { useNewest, type Newest } from "./useNewest";
import { usePolledState } from "./usePolledState";
import { useTimedRule } from "./useTimedRule";
import { useWakeAt } from "./useWakeAt";
import { useSyncChanged } from "./useSyncChanged";
import { sameData } from "./sameData";
import { useSyncOverview, useSyncOverviewPart } from "./useSyncOverview";
import { useWindowVisible } from "./useWindowVisible";
import { checksAgainOnShow, useCheckAgainOnShow } from "./useCheckAgainOnShow";
import { useUpdateReady } from "./useUpdateReady";

beforeEach(() => {
  vi.useFakeTimers();
  bridge.current = createFakeBridge();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const advance = (ms: number) => act(() => vi.advanceTimersByTime(ms));

function Interval({
  loader,
  period,
  enabled,
}: {
  loader: () => void;
  period: number;
  enabled: boolean;
}) {
  useInterval(loader, period, enabled);
  return null;
}

describe("useInterval", () => {
  it("runs at once, then every period; a period change runs at once again", () => {
    const loader = vi.fn();
    const view = render(<Interval loader={loader} period={20_000} enabled />);
    expect(loader).toHaveBeenCalledTimes(1);
    advance(20_000);
    expect(loader).toHaveBeenCalledTimes(2);
    view.rerender(<Interval loader={loader} period={2_000} enabled />);
    expect(loader).toHaveBeenCalledTimes(3);
    advance(2_000);
    expect(loader).toHaveBeenCalledTimes(4);
  });

  it("stops while disabled and runs at once when enabled again", () => {
    const loader = vi.fn();
    const view = render(<Interval loader={loader} period={1_000} enabled />);
    view.rerender(<Interval loader={loader} period={1_000} enabled={false} />);
    advance(10_000);
    expect(loader).toHaveBeenCalledTimes(1);
    view.rerender(<Interval loader={loader} period={1_000} enabled />);
    expect(loader).toHaveBeenCalledTimes(2);
    view.unmount();
    advance(10_000);
    expect(loader).toHaveBeenCalledTimes(2);
  });
});

function Changed({
  callback,
  enabled,
}: {
  callback: () => void;
  enabled: boolean;
}) {
  useSyncChanged(callback, enabled);
  return null;
}

describe("useSyncChanged", () => {
  it("two events 500 ms apart give two runs, 800 ms and 4 s after the second", async () => {
    const callback = vi.fn();
    render(<Changed callback={callback} enabled />);
    await settle();
    bridge.current.emit("sync:changed");
    advance(500);
    bridge.current.emit("sync:changed");
    advance(799);
    expect(callback).not.toHaveBeenCalled();
    advance(1);
    expect(callback).toHaveBeenCalledTimes(1);
    advance(3_199);
    expect(callback).toHaveBeenCalledTimes(1);
    advance(1);
    expect(callback).toHaveBeenCalledTimes(2);
    advance(10_000);
    expect(callback).toHaveBeenCalledTimes(2);
  });

  it("disabling cancels the pending runs and stops listening", async () => {
    const callback = vi.fn();
    const view = render(<Changed callback={callback} enabled />);
    await settle();
    bridge.current.emit("sync:changed");
    view.rerender(<Changed callback={callback} enabled={false} />);
    advance(5_000);
    expect(callback).not.toHaveBeenCalled();
    expect(bridge.current.listeners("sync:changed")).toBe(0);
  });

  it("an unmount before registration completes still removes the listener", async () => {
    bridge.current.holdRegistrations(true);
    const callback = vi.fn();
    const view = render(<Changed callback={callback} enabled />);
    view.unmount();
    bridge.current.completeRegistrations();
    await settle();
    expect(bridge.current.listeners("sync:changed")).toBe(0);
    bridge.current.emit("sync:changed");
    advance(5_000);
    expect(callback).not.toHaveBeenCalled();
  });
});

function Probe({ read }: { read: () => unknown }) {
  return <output>{JSON.stringify(read())}</output>;
}

describe("window visibility, overview and update flag", () => {
  it("visibility starts hidden, follows the answer, then the events; a late answer loses to an event", async () => {
    let answer!: (v: boolean) => void;
    bridge.current.invoke.mockImplementation(
      () => new Promise((r) => (answer = r as never)),
    );
    const view = render(<Probe read={useWindowVisible} />);
    expect(view.host.textContent).toBe("false");
    await settle();
    act(() => bridge.current.emit("window:visibility", false));
    await settle();
    answer(true);
    await settle();
    expect(view.host.textContent).toBe("false");
    act(() => bridge.current.emit("window:visibility", true));
    expect(view.host.textContent).toBe("true");
  });

  it("hidden stops the gated schedules and visible runs them at once", async () => {
    const loader = vi.fn();
    function Gated() {
      const visible = useWindowVisible();
      useInterval(loader, 30_000, visible);
      useSyncChanged(loader, visible);
      return null;
    }
    bridge.current.invoke.mockResolvedValue(false);
    render(<Gated />);
    await settle();
    bridge.current.emit("sync:changed");
    advance(120_000);
    // Mounted while hidden: not even the first run.
    expect(loader).not.toHaveBeenCalled();
    act(() => bridge.current.emit("window:visibility", true));
    expect(loader).toHaveBeenCalledTimes(1);
  });

  it("mounted while shown, the gated loaders run once the answer comes", async () => {
    const loader = vi.fn();
    function Gated() {
      useInterval(loader, 30_000, useWindowVisible());
      return null;
    }
    bridge.current.invoke.mockResolvedValue(true);
    render(<Gated />);
    await settle();
    expect(loader).toHaveBeenCalledTimes(1);
  });

  it("the overview takes the answer, then every event", async () => {
    bridge.current.invoke.mockResolvedValue({ state: "paused" });
    const view = render(
      <Probe read={() => useSyncOverview()?.state ?? null} />,
    );
    expect(view.host.textContent).toBe("null");
    await settle();
    expect(view.host.textContent).toBe('"paused"');
    act(() => bridge.current.emit("sync:overview", { state: "upToDate" }));
    expect(view.host.textContent).toBe('"upToDate"');
  });

  it("overview readers share one copy, and a part redraws only when it changes", async () => {
    bridge.current.invoke.mockResolvedValue({
      state: "upToDate",
      checkedAt: 1,
    });
    let partDrawn = 0;
    function Paused() {
      partDrawn++;
      return (
        <output>
          {String(useSyncOverviewPart((o) => o?.state === "paused"))}
        </output>
      );
    }
    const whole = render(
      <Probe read={() => useSyncOverview()?.checkedAt ?? null} />,
    );
    const part = render(<Paused />);
    await settle();
    expect(
      bridge.current.invoke.mock.calls.filter(([n]) => n === "sync_overview"),
    ).toHaveLength(1);
    const drawn = partDrawn;
    act(() =>
      bridge.current.emit("sync:overview", { state: "upToDate", checkedAt: 2 }),
    );
    expect([whole.host.textContent, part.host.textContent, partDrawn]).toEqual([
      "2",
      "false",
      drawn,
    ]);
    act(() =>
      bridge.current.emit("sync:overview", { state: "paused", checkedAt: 3 }),
    );
    expect([part.host.textContent, partDrawn]).toEqual(["true", drawn + 1]);
    // Once nobody reads, the copy is dropped; the next reader asks again and sees no stale overview.
    cleanup();
    bridge.current.invoke.mockReturnValue(new Promise(() => {}));
    const again = render(
      <Probe read={() => useSyncOverview()?.state ?? null} />,
    );
    expect(again.host.textContent).toBe("null");
    await settle();
    expect(
      bridge.current.invoke.mock.calls.filter(([n]) => n === "sync_overview"),
    ).toHaveLength(2);
  });

  it("one reader leaving leaves the others listening", async () => {
    bridge.current.invoke.mockResolvedValue({ state: "upToDate" });
    const footer = render(
      <Probe read={() => useSyncOverview()?.state ?? null} />,
    );
    const settings = render(
      <Probe read={() => useSyncOverviewPart((o) => o?.state === "paused")} />,
    );
    await settle();
    settings.unmount();
    act(() => bridge.current.emit("sync:overview", { state: "paused" }));
    expect(footer.host.textContent).toBe('"paused"');
  });

  it("a late overview answer loses to a newer event", async () => {
    let answer!: (v: unknown) => void;
    bridge.current.invoke.mockImplementation(
      () => new Promise((r) => (answer = r)),
    );
    const view = render(
      <Probe read={() => useSyncOverview()?.state ?? null} />,
    );
    await settle();
    act(() => bridge.current.emit("sync:overview", { state: "syncing" }));
    answer({ state: "paused" });
    await settle();
    expect(view.host.textContent).toBe('"syncing"');
  });

  it("the update flag is set by the event and stays", async () => {
    const view = render(<Probe read={useUpdateReady} />);
    await settle();
    expect(view.host.textContent).toBe("false");
    act(() => bridge.current.emit("update:ready"));
    act(() => bridge.current.emit("update:ready"));
    expect(view.host.textContent).toBe("true");
  });
});

describe("wake at an instant", () => {
  function Wake({ at, wake }: { at: number | null; wake: () => void }) {
    useWakeAt(at, wake);
    return null;
  }

  it("wakes once at its instant; a new instant replaces the old, none sets no timer", () => {
    const wake = vi.fn();
    const first = Date.now() + 5_000;
    const view = render(<Wake at={first} wake={wake} />);
    advance(4_999);
    expect(wake).not.toHaveBeenCalled();
    view.rerender(<Wake at={first + 10_000} wake={wake} />);
    advance(10_000);
    expect(wake).not.toHaveBeenCalled();
    advance(1);
    expect(wake).toHaveBeenCalledTimes(1);
    view.rerender(<Wake at={null} wake={wake} />);
    advance(86_400_000);
    expect(wake).toHaveBeenCalledTimes(1);
  });

  it("an instant already past wakes at once; one beyond a timer's reach waits for it", () => {
    const wake = vi.fn();
    render(<Wake at={Date.now() - 1} wake={wake} />);
    advance(0);
    expect(wake).toHaveBeenCalledTimes(1);
    const far = vi.fn();
    const at = Date.now() + 30 * 86_400_000;
    render(<Wake at={at} wake={far} />);
    advance(30 * 86_400_000 - 1);
    expect(far).not.toHaveBeenCalled();
    advance(1);
    expect(far).toHaveBeenCalledTimes(1);
  });
});

describe("timed rule", () => {
  // "late" from a set instant on, worked out with nothing else drawing the component.
  function Rule({ at, seen }: { at: number; seen: number[] }) {
    const value = useTimedRule(
      (now) => {
        seen.push(now);
        return now >= at ? "late" : "early";
      },
      (now) => (now < at ? at : null),
    );
    return <output>{value}</output>;
  }

  it("changes at its instant, not before, with nothing else drawing it", () => {
    const at = Date.now() + 10_000;
    const view = render(<Rule at={at} seen={[]} />);
    advance(9_999);
    expect(view.host.textContent).toBe("early");
    advance(1);
    expect(view.host.textContent).toBe("late");
  });

  it("an instant weeks away neither spins nor fires early", () => {
    const seen: number[] = [];
    const view = render(<Rule at={Date.now() + 40 * 86_400_000} seen={seen} />);
    for (let second = 0; second < 60; second++) advance(1_000);
    expect(seen.length).toBeLessThanOrEqual(2);
    expect(view.host.textContent).toBe("early");
  });
});

describe("polled state", () => {
  // A poll of the files' statuses: an answer with the same statuses draws nothing, one with a new status draws it.
  it("draws an answer whose only change is one more file status, and nothing for an equal one", () => {
    let set!: (next: Map<string, string>) => void;
    let drawn = 0;
    function Statuses() {
      const [statuses, setStatuses] = usePolledState(
        () => new Map([["/C/a.pdf", "synced"]]),
      );
      set = setStatuses;
      drawn++;
      return <output>{[...statuses.keys()].join(",")}</output>;
    }
    const view = render(<Statuses />);
    const first = drawn;
    act(() => set(new Map([["/C/a.pdf", "synced"]])));
    expect(drawn).toBe(first);
    act(() =>
      set(
        new Map([
          ["/C/a.pdf", "synced"],
          ["/C/b.pdf", "queued"],
        ]),
      ),
    );
    expect(view.host.textContent).toBe("/C/a.pdf,/C/b.pdf");
  });
});

describe("sameData", () => {
  const entries = () => [
    { path: "/C/a.pdf", size: 1, local: { kind: "synced" } },
  ];
  it.each([
    ["equal nested answers", entries(), entries(), true],
    ["keys in another order", { a: 1, b: [2] }, { b: [2], a: 1 }, true],
    [
      "equal Maps",
      new Map([["x", { n: 1 }]]),
      new Map([["x", { n: 1 }]]),
      true,
    ],
    ["NaN", Number.NaN, Number.NaN, true],
    [
      "a nested change",
      entries(),
      [{ ...entries()[0], local: { kind: "queued" } }],
      false,
    ],
    ["another length", [1, 2], [1], false],
    [
      "a key missing against undefined",
      { a: undefined },
      { b: undefined },
      false,
    ],
    [
      "a batch that gains its pause",
      { dueAt: "2026-03-10T10:10:00Z" },
      { dueAt: "2026-03-10T10:10:00Z", pausedUntil: "2026-03-10T11:00:00Z" },
      false,
    ],
    ["a Map entry changed", new Map([["x", 1]]), new Map([["x", 2]]), false],
    [
      "a Map with one more entry",
      new Map([["x", 1]]),
      new Map([
        ["x", 1],
        ["y", 2],
      ]),
      false,
    ],
    ["a Map against an object", new Map(), {}, false],
    ["an array against an object", [], {}, false],
    ["null against an object", null, {}, false],
  ])("%s", (_, a, b, same) => {
    expect(sameData(a, b)).toBe(same);
    expect(sameData(b, a)).toBe(same);
  });
});

describe("the newest answer", () => {
  let newest: Newest;
  function Loader() {
    newest = useNewest();
    return null;
  }
  // Each case: requests asked, answered and the component gone, in this order; the answers taken.
  it.each([
    ["in order", ["ask", "ask", "answer 1", "answer 2"], [1, 2]],
    [
      "out of order: the older is dropped",
      ["ask", "ask", "answer 2", "answer 1"],
      [2],
    ],
    [
      "the older first, then the newer",
      ["ask", "ask", "ask", "answer 1", "answer 3", "answer 2"],
      [1, 3],
    ],
    [
      "asked after the last was taken",
      ["ask", "answer 1", "ask", "answer 2"],
      [1, 2],
    ],
    ["one answer taken once", ["ask", "answer 1", "answer 1"], [1]],
    ["after unmount", ["ask", "ask", "answer 1", "unmount", "answer 2"], [1]],
  ] as const)("%s", (_, steps, taken) => {
    const view = render(<Loader />);
    const tickets: number[] = [];
    const took: number[] = [];
    for (const step of steps) {
      if (step === "ask") tickets.push(newest.ask());
      else if (step === "unmount") view.unmount();
      else {
        const n = Number(step.split(" ")[1]);
        if (newest.take(tickets[n - 1])) took.push(n);
      }
    }
    expect(took).toEqual(taken);
    expect(newest.latest()).toBe(tickets.at(-1));
    expect(newest.lives()).toBe(
      !(steps as readonly string[]).includes("unmount"),
    );
  });
});

describe("checking a stopped folder again when the window is shown", () => {
  it.each([
    [false, true, true, true],
    [false, true, false, false],
    [true, true, true, false],
    [true, false, true, false],
    [false, false, true, false],
  ])(
    "was shown %s, shown %s, stopped %s: asks %s",
    (was, shown, stopped, asks) => {
      expect(checksAgainOnShow(was, shown, stopped)).toBe(asks);
    },
  );

  function CheckAgain({
    visible,
    stopped,
  }: {
    visible: boolean;
    stopped: boolean;
  }) {
    useCheckAgainOnShow(visible, stopped);
    return null;
  }

  it("asks once per showing, not when the folder stops while shown", () => {
    const asked = () =>
      bridge.current.invoke.mock.calls.filter(
        ([name]) => name === "sync_check_again",
      ).length;
    const view = render(<CheckAgain visible={false} stopped />);
    expect(asked()).toBe(0);
    view.rerender(<CheckAgain visible stopped />);
    expect(asked()).toBe(1);
    view.rerender(<CheckAgain visible stopped={false} />);
    view.rerender(<CheckAgain visible stopped />);
    expect(asked()).toBe(1);
    view.rerender(<CheckAgain visible={false} stopped />);
    view.rerender(<CheckAgain visible stopped />);
    expect(asked()).toBe(2);
  });
});
