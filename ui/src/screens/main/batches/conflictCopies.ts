// The engine's conflict copies in the waiting batches. Such a copy is a version the engine kept aside when
// two people changed a file at once: no document for the client. The card never draws it, the send-now
// confirmation never counts it, and the page takes it out of its batch at the office, so that neither a
// send-now nor the batch's own due time mails it. Pure, so that its rules are tested as a table.
import type { WaitingBatch } from "../../../service/records";
import { isConflictCopy } from "../../../status/paths";

// How long after an exclusion ended the same copy is asked for again while a batch still holds it: after a
// failure, a retry; after a success, an answer asked before it may still hold the copy.
export const EXCLUDE_AGAIN_MS = 30_000;

// One file to take out of a workspace's batch.
export interface CopyInBatch {
  workspaceId: string;
  fileId: string;
}

// The documents the client would be mailed: what the card draws and the confirmation counts.
export function documentCount(batch: WaitingBatch): number {
  return batch.files.filter((f) => !isConflictCopy(f.path)).length;
}

// The conflict copies of the batches, of one workspace's when `workspaceId` is given; each once.
export function conflictCopiesOf(
  batches: readonly WaitingBatch[],
  workspaceId?: string,
): CopyInBatch[] {
  const seen = new Set<string>();
  const out: CopyInBatch[] = [];
  for (const batch of batches) {
    if (workspaceId !== undefined && batch.workspaceId !== workspaceId)
      continue;
    for (const file of batch.files ?? []) {
      const key = keyOf({
        workspaceId: batch.workspaceId,
        fileId: file.fileId,
      });
      if (!isConflictCopy(file.path) || seen.has(key)) continue;
      seen.add(key);
      out.push({ workspaceId: batch.workspaceId, fileId: file.fileId });
    }
  }
  return out;
}

// What the page has asked of each copy it saw: whether a request is under way, and the instant before
// which none is made again.
export interface Asked {
  underWay: boolean;
  notBefore: number;
}
export type ExclusionBook = ReadonlyMap<string, Asked>;

function keyOf(copy: CopyInBatch): string {
  return `${copy.workspaceId}\n${copy.fileId}`;
}

// The copies to ask the office to exclude now, given the batches just shown: each copy once, none while its
// request is under way, and again only after EXCLUDE_AGAIN_MS. Copies no longer in any batch are forgotten.
export function exclusionsDue(
  book: ExclusionBook,
  batches: readonly WaitingBatch[],
  now: number,
): { book: ExclusionBook; due: CopyInBatch[] } {
  const next = new Map<string, Asked>();
  const due: CopyInBatch[] = [];
  for (const copy of conflictCopiesOf(batches)) {
    const key = keyOf(copy);
    const asked = book.get(key);
    if (asked && (asked.underWay || now < asked.notBefore)) {
      next.set(key, asked);
      continue;
    }
    next.set(key, { underWay: true, notBefore: Number.POSITIVE_INFINITY });
    due.push(copy);
  }
  // A request under way is remembered until it ends, though its copy already left the batches shown.
  for (const [key, asked] of book)
    if (asked.underWay && !next.has(key)) next.set(key, asked);
  return { book: next, due };
}

// A request ended, well or not: the copy is asked for again after EXCLUDE_AGAIN_MS if a batch still holds it.
export function exclusionEnded(
  book: ExclusionBook,
  copy: CopyInBatch,
  now: number,
): ExclusionBook {
  const next = new Map(book);
  next.set(keyOf(copy), {
    underWay: false,
    notBefore: now + EXCLUDE_AGAIN_MS,
  });
  return next;
}
