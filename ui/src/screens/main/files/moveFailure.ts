// Which entries of a move plan a stopped execution may have left undone: those from the entry the failure
// names (its item, the entry's target) on. A failure that names none may have stopped anywhere, so every
// entry counts as possibly left.
import { failureItem } from "../../../shell/commandFailure";
import type { PlannedMove } from "../../../service/records";

export function remainingMoves(
  plan: PlannedMove[],
  failure: unknown,
): PlannedMove[] {
  const item = failureItem(failure);
  const at =
    item === undefined ? -1 : plan.findIndex((move) => move.to === item);
  return at < 0 ? plan : plan.slice(at);
}
