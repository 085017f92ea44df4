import { useRef } from "react";
import { useTurn } from "../../components/usePulse";
import { SyncArrowsIcon } from "./icons";

// The sync arrows of work under way, turned a step at a time with every other moving mark: turned as a
// CSS animation, each of them made the web view draw every frame for as long as a sync lasts.
export function TurningArrows({ size }: { size?: number }) {
  const mark = useRef<HTMLSpanElement>(null);
  useTurn(mark, true);
  return (
    <span ref={mark} className="turning">
      <SyncArrowsIcon size={size} />
    </span>
  );
}
