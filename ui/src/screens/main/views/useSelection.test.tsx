import { afterEach, describe, expect, it } from "vitest";
import { act, useRef } from "react";
import { cleanup, render, settle } from "../../../testing/render";
import { useSelection, type KeyBox } from "./useSelection";

afterEach(cleanup);

const ROW = 46;
// A list of rows 46 px high from the top of its container, and empty space below them.
function List({ keys }: { keys: string[] }) {
  const container = useRef<HTMLDivElement>(null);
  const boxes = (): KeyBox[] =>
    keys.map((key, i) => ({
      key,
      box: { left: 0, top: i * ROW, width: 300, height: ROW },
    }));
  const selection = useSelection(keys, container, boxes);
  return (
    <div
      ref={container}
      tabIndex={0}
      id="list"
      data-selected={[...selection.selected].sort().join(",")}
      onMouseDown={selection.onMouseDown}
    >
      {keys.map((key) => (
        <div
          key={key}
          id={key}
          data-select-key={key}
          onClick={(e) => selection.click(key, e)}
        />
      ))}
      <div id="space" />
    </div>
  );
}

const selected = () => document.getElementById("list")!.dataset.selected;
const el = (id: string) => document.getElementById(id)!;
const mouse = (target: EventTarget, type: string, init: MouseEventInit = {}) =>
  act(
    () =>
      void target.dispatchEvent(
        new MouseEvent(type, { bubbles: true, button: 0, ...init }),
      ),
  );
// A press and release without moving, then the click the browser sends after it.
function clickOn(id: string, init: MouseEventInit = {}) {
  mouse(el(id), "mousedown", init);
  mouse(window, "mouseup", init);
  mouse(el(id), "click", init);
}
const KEYS = ["a", "b", "c", "d"];

describe("the selection hook", () => {
  it("keeps only what is still listed after a reload, and a key listed again stays unselected", () => {
    const { rerender } = render(<List keys={KEYS} />);
    clickOn("a");
    clickOn("c", { ctrlKey: true });
    expect(selected()).toBe("a,c");
    rerender(<List keys={["a", "b", "d"]} />);
    expect(selected()).toBe("a");
    rerender(<List keys={KEYS} />);
    expect(selected()).toBe("a");
  });

  it.each([
    ["no key clears it", {}, ""],
    ["Ctrl keeps it", { ctrlKey: true }, "a,b"],
    ["Cmd keeps it", { metaKey: true }, "a,b"],
    ["Shift keeps it", { shiftKey: true }, "a,b"],
  ])("a press on empty space with %s", (_, mods, after) => {
    render(<List keys={KEYS} />);
    clickOn("a");
    clickOn("b", { shiftKey: true });
    expect(selected()).toBe("a,b");
    clickOn("space", mods);
    expect(selected()).toBe(after);
  });

  it("swallows the one click that ends a marquee drag, and no later one", async () => {
    render(<List keys={KEYS} />);
    // From the first row down into the third: the marquee touches a, b and c.
    mouse(el("a"), "mousedown", { clientX: 10, clientY: 10 });
    mouse(window, "mousemove", { clientX: 12, clientY: 100 });
    expect(selected()).toBe("a,b,c");
    mouse(window, "mouseup", { clientX: 12, clientY: 100 });
    mouse(el("c"), "click");
    expect(selected()).toBe("a,b,c");
    clickOn("d");
    expect(selected()).toBe("d");

    // A release that the browser follows with no click leaves nothing to swallow later.
    mouse(el("a"), "mousedown", { clientX: 10, clientY: 10 });
    mouse(window, "mousemove", { clientX: 12, clientY: 60 });
    mouse(window, "mouseup", { clientX: 12, clientY: 60 });
    expect(selected()).toBe("a,b");
    await settle();
    await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
    clickOn("d");
    expect(selected()).toBe("d");
  });
});
