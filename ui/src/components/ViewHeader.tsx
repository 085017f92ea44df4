import type { ReactNode } from "react";
import { dragRegion } from "./dragRegion";

// The bar at the top of a main view; everything but its actions drags the window.
export function ViewHeader({
  title,
  subtitle,
  actions,
}: {
  title: string;
  subtitle?: string;
  actions?: ReactNode;
}) {
  return (
    <header className="view-header" {...dragRegion}>
      <div className="view-header-text" {...dragRegion}>
        <h1 className="view-header-title" {...dragRegion}>
          {title}
        </h1>
        {subtitle && (
          <p className="view-header-subtitle" {...dragRegion}>
            {subtitle}
          </p>
        )}
      </div>
      {actions && <div className="view-header-actions">{actions}</div>}
    </header>
  );
}
