import { useRef } from "react";
import type { TurnLane } from "../../components/pulseSteps";
import { useTurn } from "../../components/usePulse";
import { SyncArrowsIcon } from "./icons";

// The sync arrows of work under way, turned a step at a time with the other turning marks of its lane (marks
// far apart on the screen in lanes apart, so that a frame draws one place). The box holds its painting in:
// a turned mark in a scrolled list (the sidebar's clients) would repaint the whole list at every step.
export function TurningArrows({
  size = 16,
  lane = 0,
}: {
  size?: number;
  lane?: TurnLane;
}) {
  const mark = useRef<HTMLSpanElement>(null);
  useTurn(mark, true, lane);
  return (
    <span className="turning-box" style={{ width: size, height: size }}>
      <span ref={mark} className="turning">
        <SyncArrowsIcon size={size} />
      </span>
    </span>
  );
}
