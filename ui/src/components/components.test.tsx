import { afterEach, describe, expect, it, vi } from "vitest";
import { useState } from "react";
import { cleanup, click, press, render, byText } from "../testing/render";
import { Button } from "./Button";
import { Switch } from "./Switch";
import { Modal } from "./Modal";
import { ConfirmDialog } from "./ConfirmDialog";

afterEach(cleanup);

describe("Button", () => {
  it("while loading ignores clicks, shows the spinner instead of its icon and keeps its label", () => {
    const onClick = vi.fn();
    const { host } = render(
      <Button loading icon={<i data-icon />} onClick={onClick}>
        Desa
      </Button>,
    );
    const button = host.querySelector("button")!;
    click(button);
    expect(onClick).not.toHaveBeenCalled();
    expect(button.disabled).toBe(true);
    expect(button.getAttribute("aria-busy")).toBe("true");
    expect(button.querySelector(".spinner")).not.toBeNull();
    expect(button.querySelector("[data-icon]")).toBeNull();
    expect(button.textContent).toBe("Desa");
  });

  it("idle: clickable, icon shown, no busy attribute, type button unless asked", () => {
    const onClick = vi.fn();
    const { host } = render(
      <Button icon={<i data-icon />} onClick={onClick}>
        Desa
      </Button>,
    );
    const button = host.querySelector("button")!;
    click(button);
    expect(onClick).toHaveBeenCalledOnce();
    expect(button.hasAttribute("aria-busy")).toBe(false);
    expect(button.querySelector("[data-icon]")).not.toBeNull();
    expect(button.type).toBe("button");
  });
});

describe("Switch", () => {
  it("asks for the flipped value and shows only what the caller holds", () => {
    const onChange = vi.fn();
    const { host } = render(
      <Switch checked={false} onChange={onChange} aria-label="Inici" />,
    );
    const sw = host.querySelector("[role=switch]")!;
    click(sw);
    expect(onChange).toHaveBeenCalledWith(true);
    expect(sw.getAttribute("aria-checked")).toBe("false");
  });
});

describe("Modal and ConfirmDialog", () => {
  function Opener({ loading = false }: { loading?: boolean }) {
    const [open, setOpen] = useState(false);
    return (
      <>
        <button id="opener" onClick={() => setOpen(true)}>
          obre
        </button>
        <button id="elsewhere">fora</button>
        <ConfirmDialog
          open={open}
          onClose={() => setOpen(false)}
          onConfirm={() => {}}
          title="Segur?"
          confirmLabel="Elimina"
          cancelLabel="Cancel·la"
          loading={loading}
        />
      </>
    );
  }

  it("focuses its first button, closes on Escape pressed anywhere and gives the focus back", () => {
    const { host } = render(<Opener />);
    const opener = host.querySelector<HTMLButtonElement>("#opener")!;
    opener.focus();
    click(opener);
    const dialog = host.querySelector("[role=dialog]")!;
    expect(dialog.getAttribute("aria-label")).toBe("Segur?");
    expect(document.activeElement).toBe(byText(dialog, "Cancel·la", "button"));

    host.querySelector<HTMLButtonElement>("#elsewhere")!.focus();
    press("Escape", document.body);
    expect(host.querySelector("[role=dialog]")).toBeNull();
    expect(document.activeElement).toBe(opener);
  });

  it("closes on a backdrop click but not on a click inside the panel", () => {
    const onClose = vi.fn();
    const { host } = render(
      <Modal open onClose={onClose} title="T">
        <p id="inside">x</p>
      </Modal>,
    );
    click(host.querySelector("#inside"));
    expect(onClose).not.toHaveBeenCalled();
    click(host.querySelector(".modal-backdrop"));
    expect(onClose).toHaveBeenCalledOnce();
  });

  it("while loading neither Escape, the backdrop nor cancel closes it", () => {
    const { host } = render(<Opener loading />);
    click(host.querySelector("#opener"));
    press("Escape");
    click(host.querySelector(".modal-backdrop"));
    click(byText(host, "Cancel·la", "button"));
    expect(host.querySelector("[role=dialog]")).not.toBeNull();
  });
});
