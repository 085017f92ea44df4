// Send-now with the engine's conflict copies left out: they are taken out of the workspace's batch at the
// office first, as the office holds it now, and the batch goes only once none is left in it.
import {
  excludePending,
  getWaiting,
  sendPendingNow,
  SessionExpiredError,
} from "../../../service";
import type { SendNowResult } from "../../../service/records";
import { conflictCopiesOf } from "./conflictCopies";

export class CopiesLeftError extends Error {
  constructor(count: number) {
    super(`${count} conflict copies stay in the batch`);
    this.name = "CopiesLeftError";
  }
}

export async function sendWithoutCopies(
  workspaceId: string,
): Promise<SendNowResult> {
  const copies = conflictCopiesOf(await getWaiting(), workspaceId);
  if (copies.length > 0) {
    for (const copy of copies) {
      // A copy may have left already (the background exclusion): what the office holds afterwards decides.
      await excludePending(workspaceId, [copy.fileId]).catch(
        (failure: unknown) => {
          if (failure instanceof SessionExpiredError) throw failure;
        },
      );
    }
    const left = conflictCopiesOf(await getWaiting(), workspaceId);
    if (left.length > 0) throw new CopiesLeftError(left.length);
  }
  return sendPendingNow(workspaceId);
}
