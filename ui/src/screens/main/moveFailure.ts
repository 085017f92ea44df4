// Which entries of a move plan a stopped execution may have left undone. The native side names the target
// file of the failing entry; without such a name every entry is counted as possibly left.
import type { PlannedMove } from "../../service/records";

function nameOf(path: string): string {
  return path.slice(path.lastIndexOf("/") + 1);
}

export function remainingMoves(
  plan: PlannedMove[],
  failure: string,
): PlannedMove[] {
  const at = plan.findIndex((move) => {
    const name = nameOf(move.to);
    return (
      name !== "" &&
      (failure.endsWith(` ${name}`) || failure.includes(` ${name} `))
    );
  });
  return at < 0 ? plan : plan.slice(at);
}
