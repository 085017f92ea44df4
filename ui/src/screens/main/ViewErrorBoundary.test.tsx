import { afterEach, expect, it, vi } from "vitest";

const native = vi.hoisted(() => ({ uiLog: vi.fn(), setUiBusy: vi.fn() }));
vi.mock("../../shell/native", () => native);

import { cleanup, click, render } from "../../testing/render";
import { ViewErrorBoundary } from "./ViewErrorBoundary";

afterEach(cleanup);

it("replaces a view that throws with a retry, logs it, and draws the view again on retry", () => {
  let broken = true;
  function View() {
    if (broken) throw new Error("bad date");
    return <p>view</p>;
  }
  const quiet = vi.spyOn(console, "error").mockImplementation(() => {});
  const { host } = render(
    <ViewErrorBoundary>
      <View />
    </ViewErrorBoundary>,
  );
  quiet.mockRestore();
  expect(host.querySelector("[role=alert]")?.textContent).toContain(
    "No s’ha pogut completar l’operació.",
  );
  expect(native.uiLog).toHaveBeenCalledWith(
    "error",
    "view failed: Error: bad date",
  );
  broken = false;
  click(host.querySelector("button"));
  expect(host.textContent).toBe("view");
});
