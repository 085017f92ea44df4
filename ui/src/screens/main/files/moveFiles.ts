// Moves files into a folder: the native side plans the moves, the service hears of them before any file
// moves, then the native side carries them out. Answers how many moved, or null when the plan was empty
// (every file already there).
import { reportMoves, SessionExpiredError } from "../../../service";
import type { PlannedMove } from "../../../service/records";
import { invoke } from "../../../shell/bridge";
import { uiLog } from "../../../shell/native";
import { remainingMoves } from "./moveFailure";

export async function moveFiles(
  paths: string[],
  into: string,
): Promise<number | null> {
  const plan = await invoke<PlannedMove[]>("plan_moves", { paths, into });
  if (plan.length === 0) return null;
  // Any failure of the report, a transport failure text included, is the service's: it must not read as a
  // native command's text.
  await reportMoves(plan).catch((failure: unknown) => {
    throw failure instanceof SessionExpiredError
      ? failure
      : new Error("report refused");
  });
  try {
    return await invoke<number>("execute_moves", { plan });
  } catch (failure) {
    const left = remainingMoves(plan, failure);
    uiLog(
      "warn",
      `move stopped: ${String(failure)}; possibly not moved: ${left
        .map((m) => `${m.from} -> ${m.to}`)
        .join(", ")}`,
    );
    throw failure;
  }
}
