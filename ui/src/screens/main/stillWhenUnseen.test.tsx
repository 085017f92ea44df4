// What moves on the main screen moves only while it can be seen: marks scrolled out of view stand still, and a
// hidden page (the window closed to the tray) keeps no clock ticking (the waiting card's: with the views).
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { act } from "react";
import { OFF_VIEW_ATTRIBUTE } from "../../components/useMotionInView";
import type { SyncOverview } from "../../sync/overview";
import { setPageShown } from "../../testing/pageShown";
import { cleanup, render } from "../../testing/render";
import { Sidebar } from "./Sidebar";
import { SyncStatusFooter } from "./SyncStatusFooter";
import { StatusBadge } from "./rows/StatusBadge";

vi.mock("./refresh/useSyncOverview", () => ({ useSyncOverview: () => null }));

// The browser's intersection observer, driven by the test: `scroll` tells each watched element whether it
// is now in view.
const watched = new Set<Element>();
let report: (
  entries: { target: Element; isIntersecting: boolean }[],
) => void = () => {};
class FakeIntersectionObserver {
  constructor(callback: typeof report) {
    report = callback;
  }
  observe(el: Element) {
    watched.add(el);
  }
  unobserve(el: Element) {
    watched.delete(el);
  }
  disconnect() {}
}
const scroll = (inView: (el: Element) => boolean) =>
  act(() =>
    report(
      [...watched].map((target) => ({
        target,
        isIntersecting: inView(target),
      })),
    ),
  );

beforeAll(() => {
  vi.stubGlobal("IntersectionObserver", FakeIntersectionObserver);
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("marks out of view", () => {
  const badge = () => document.querySelector<HTMLElement>(".status-badge")!;

  it("a pulsing badge stands still out of view and, back in view, pulses in step with the wall clock", () => {
    vi.useFakeTimers();
    vi.setSystemTime(1_000_000_000);
    render(
      <StatusBadge
        status={{ key: "uploading", tone: "progress", canNotify: false }}
      />,
    );
    expect(watched.has(badge())).toBe(true);
    expect(badge().style.opacity).toBe("0.999");
    scroll(() => false);
    act(() => void vi.advanceTimersByTime(800));
    expect(badge().hasAttribute(OFF_VIEW_ATTRIBUTE)).toBe(true);
    expect(badge().style.opacity).toBe("");

    scroll(() => true);
    act(() => void vi.advanceTimersByTime(200));
    expect(badge().hasAttribute(OFF_VIEW_ATTRIBUTE)).toBe(false);
    // The step every pulsing mark takes at this instant.
    expect(badge().style.opacity).toBe("0.35");
    cleanup();
    expect(watched.size).toBe(0);
    expect(vi.getTimerCount()).toBe(0);
  });

  it("a badge that does not pulse is left alone", () => {
    render(
      <StatusBadge
        status={{ key: "conflict", tone: "danger", canNotify: true }}
      />,
    );
    expect(watched.size).toBe(0);
  });

  it("a client's turning mark in the sidebar stands still while the list is scrolled past it", () => {
    const clients = ["A", "B"].map((name, i) => ({
      name,
      path: `/${name}`,
      isDir: true,
      size: 0,
      modifiedMs: 0,
      incoming: false,
      local: { kind: i === 0 ? "synced" : "uploading" },
    }));
    render(
      <Sidebar
        view={{ kind: "recents" }}
        onNavigate={() => {}}
        clients={clients as never}
      />,
    );
    const mark = document.querySelector<HTMLElement>(".client-mark .turning")!;
    expect([...watched]).toEqual([mark]);
    expect(mark.style.transform).not.toBe("");
    scroll(() => false);
    expect(mark.hasAttribute(OFF_VIEW_ATTRIBUTE)).toBe(true);
    expect(mark.style.transform).toBe("");
  });
});

describe("the sync footer's clock", () => {
  const now = new Date(2026, 2, 10, 10, 0, 0).getTime();
  const upToDate: SyncOverview = {
    state: "upToDate",
    toDownload: 0,
    toUpload: 0,
    problems: 0,
    currentFile: null,
    folderPath: "/c",
    folderId: "f",
    checkedAt: now,
    stopped: null,
  };
  const hint = () => document.querySelector(".sync-footer-line")?.textContent;
  afterEach(() => setPageShown(true));

  it("runs no timer while the page is hidden and is current at once when shown", () => {
    vi.useFakeTimers();
    vi.setSystemTime(now);
    render(<SyncStatusFooter overview={upToDate} />);
    expect(hint()).toBe("Comprovat ara mateix");
    act(() => void vi.advanceTimersByTime(60_000));
    expect(hint()).toBe("Comprovat fa 1 min");

    setPageShown(false);
    expect(vi.getTimerCount()).toBe(0);
    act(() => void vi.advanceTimersByTime(10 * 60_000));
    expect(hint()).toBe("Comprovat fa 1 min");

    setPageShown(true);
    expect(hint()).toBe("Comprovat fa 11 min");
    expect(vi.getTimerCount()).toBe(1);
  });

  it("keeps no timer for a state whose words never change by time, and wakes at the next minute only", () => {
    vi.useFakeTimers();
    vi.setSystemTime(now);
    const { rerender } = render(
      <SyncStatusFooter overview={{ ...upToDate, state: "paused" }} />,
    );
    expect(vi.getTimerCount()).toBe(0);
    rerender(
      <SyncStatusFooter overview={{ ...upToDate, checkedAt: now - 30_000 }} />,
    );
    expect(vi.getTimerCount()).toBe(1);
    act(() => void vi.advanceTimersByTime(29_999));
    expect(hint()).toBe("Comprovat ara mateix");
    act(() => void vi.advanceTimersByTime(1));
    expect(hint()).toBe("Comprovat fa 1 min");
  });
});
