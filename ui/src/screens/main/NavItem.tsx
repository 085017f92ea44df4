import type { ReactNode } from "react";

export function NavItem({
  active,
  icon,
  trailing,
  onClick,
  children,
}: {
  active: boolean;
  icon: ReactNode;
  trailing?: ReactNode;
  onClick: () => void;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      className="nav-item"
      data-active={active}
      aria-current={active ? "page" : undefined}
      onClick={onClick}
    >
      <span className="nav-item-icon">{icon}</span>
      <span className="nav-item-label">{children}</span>
      {trailing}
    </button>
  );
}
