import type { ReactNode } from "react";
import { dragRegion } from "./dragRegion";
import { LogoMark } from "./LogoMark";

// The frame of the sign-in and set-up screens: a drag strip on top and a centred column under the brand badge.
export function CenteredFrame({ children }: { children: ReactNode }) {
  return (
    <div className="centered-frame">
      <div className="centered-frame-strip" {...dragRegion} />
      <div className="centered-frame-area">
        <div className="centered-frame-column">
          <div className="brand-badge">
            <LogoMark size={28} />
          </div>
          {children}
        </div>
      </div>
    </div>
  );
}
