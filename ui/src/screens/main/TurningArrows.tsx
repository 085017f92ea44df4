import { useRef } from "react";
import type { TurnLane } from "../../components/pulseSteps";
import { useTurn } from "../../components/usePulse";
import { SyncArrowsIcon } from "./icons";

// The sync arrows of work under way, turned a step at a time with the other turning marks of its lane (marks
// far apart on the screen in lanes apart, so that a frame draws one place). In a scrolled list, the box around
// the mark must hold its painting in (`contain`): a turned mark there repaints the whole list at every step.
export function TurningArrows({
  size,
  lane = 0,
}: {
  size?: number;
  lane?: TurnLane;
}) {
  const mark = useRef<HTMLSpanElement>(null);
  useTurn(mark, true, lane);
  return (
    <span ref={mark} className="turning">
      <SyncArrowsIcon size={size} />
    </span>
  );
}
