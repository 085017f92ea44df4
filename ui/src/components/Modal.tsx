import { useEffect, useRef, type ReactNode } from "react";

const FOCUSABLE = "button, a[href], input, textarea";

export interface ModalProps {
  open: boolean;
  onClose: () => void;
  title?: string;
  children?: ReactNode;
  footer?: ReactNode;
  dismissDisabled?: boolean;
}

// A dialog over the whole window. Escape anywhere or a click on the backdrop closes it unless dismissal is
// disabled; it takes the focus when it opens and hands it back when it goes.
export function Modal({
  open,
  onClose,
  title,
  children,
  footer,
  dismissDisabled = false,
}: ModalProps) {
  const panel = useRef<HTMLDivElement>(null);
  const latest = useRef({ onClose, dismissDisabled });
  latest.current = { onClose, dismissDisabled };

  useEffect(() => {
    if (!open) return;
    const before = document.activeElement as HTMLElement | null;
    const first = panel.current?.querySelector<HTMLElement>(FOCUSABLE);
    first?.focus();
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape" && !latest.current.dismissDisabled)
        latest.current.onClose();
    };
    window.addEventListener("keydown", onKey);
    return () => {
      window.removeEventListener("keydown", onKey);
      before?.focus?.();
    };
  }, [open]);

  // A busy dialog's buttons are disabled and drop the focus; once the work ends (a failure keeps the dialog
  // open) the focus comes back inside, never to the page behind it.
  useEffect(() => {
    if (!open || dismissDisabled) return;
    if (panel.current?.contains(document.activeElement)) return;
    panel.current?.querySelector<HTMLElement>(FOCUSABLE)?.focus();
  }, [open, dismissDisabled]);

  if (!open) return null;
  return (
    <div
      className="modal-layer"
      role="dialog"
      aria-modal="true"
      aria-label={title}
    >
      <div
        className="modal-backdrop"
        onClick={() => {
          if (!dismissDisabled) onClose();
        }}
      />
      <div className="modal-panel" ref={panel}>
        <div className="modal-body">
          {title && <h2 className="modal-title">{title}</h2>}
          {children}
        </div>
        {footer && <div className="modal-footer">{footer}</div>}
      </div>
    </div>
  );
}
