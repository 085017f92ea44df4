// The waiting batches as the views show them. A batch sent from this screen leaves the views as soon as the
// service says it went, not when the next list of batches comes: until then its card would offer to send it
// again. Pure, so that its rules are tested as a table.
import type { SendNowResult, WaitingBatch } from "../../../service/records";

// Whether the service's answer to send-now means the batch is no longer waiting: it went, it was dropped
// unsent, or there was none. A failed send stays, to go out by itself later.
export function batchLeft(answer: SendNowResult | null | undefined): boolean {
  return (
    answer?.result === "sent" ||
    answer?.result === "notSent" ||
    answer?.result === "nothing"
  );
}

// The files of batches sent from this screen, and the last request for batches asked before the send ended:
// an answer to that request or an earlier one may still hold them.
export interface SentFiles {
  ids: ReadonlySet<string>;
  askedBefore: number;
}

export function afterSend(
  sent: SentFiles | null,
  batch: WaitingBatch,
  asked: number,
): SentFiles {
  const ids = new Set(sent?.ids);
  for (const file of batch.files) ids.add(file.fileId);
  return { ids, askedBefore: asked };
}

// What is still remembered once the answer to request `ticket` is in: an answer asked after the send knows of it.
export function stillSent(
  sent: SentFiles | null,
  ticket: number,
): SentFiles | null {
  return sent !== null && ticket <= sent.askedBefore ? sent : null;
}

// The batches without the files already sent; a batch left with none is gone.
export function withoutSent(
  batches: WaitingBatch[],
  sent: SentFiles | null,
): WaitingBatch[] {
  if (sent === null) return batches;
  const out: WaitingBatch[] = [];
  for (const batch of batches) {
    const files = batch.files.filter((f) => !sent.ids.has(f.fileId));
    if (files.length === batch.files.length) out.push(batch);
    else if (files.length > 0) out.push({ ...batch, files });
  }
  return out;
}
