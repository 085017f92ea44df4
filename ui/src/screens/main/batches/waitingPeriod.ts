// How often the waiting batches are asked for: fast only while something is about to go out.
import type { WaitingBatch } from "../../../service/records";

const ARRIVING_MS = 1_500;
const DUE_SOON_MS = 2_000;
const IDLE_MS = 20_000;
const SOON_WINDOW_MS = 15_000;

// A paused batch never counts as due, even past its pause; an unparsable due time never counts.
export function isDueSoon(batch: WaitingBatch, now: number): boolean {
  const due = dueTime(batch);
  return due !== null && due - now < SOON_WINDOW_MS;
}

// When a batch is due, if it can ever count as due soon.
function dueTime(batch: WaitingBatch): number | null {
  if (batch.pausedUntil) return null;
  const due = typeof batch.dueAt === "string" ? Date.parse(batch.dueAt) : NaN;
  return Number.isNaN(due) ? null : due;
}

export function waitingPeriod(
  batches: WaitingBatch[],
  arrivals: number,
  now: number,
): number {
  if (arrivals > 0) return ARRIVING_MS;
  return batches.some((b) => isDueSoon(b, now)) ? DUE_SOON_MS : IDLE_MS;
}

// The first instant after `now` at which the period changes with time alone (a batch coming within its due
// window), or null when only a new answer can change it. A batch once due soon stays so until it leaves.
export function periodChangesAt(
  batches: WaitingBatch[],
  arrivals: number,
  now: number,
): number | null {
  if (arrivals > 0 || batches.some((b) => isDueSoon(b, now))) return null;
  let first: number | null = null;
  for (const batch of batches) {
    const due = dueTime(batch);
    if (due === null) continue;
    const soon = due - SOON_WINDOW_MS + 1;
    if (first === null || soon < first) first = soon;
  }
  return first;
}
