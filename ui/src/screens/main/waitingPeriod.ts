// How often the waiting batches are asked for: fast only while something is about to go out.
import type { WaitingBatch } from "../../service/records";

const ARRIVING_MS = 1_500;
const DUE_SOON_MS = 2_000;
const IDLE_MS = 20_000;
const SOON_WINDOW_MS = 15_000;

// A paused batch never counts as due, even past its pause; an unparsable due time never counts.
export function isDueSoon(batch: WaitingBatch, now: number): boolean {
  if (batch.pausedUntil) return false;
  const due = typeof batch.dueAt === "string" ? Date.parse(batch.dueAt) : NaN;
  return !Number.isNaN(due) && due - now < SOON_WINDOW_MS;
}

export function waitingPeriod(
  batches: WaitingBatch[],
  arrivals: number,
  now: number,
): number {
  if (arrivals > 0) return ARRIVING_MS;
  return batches.some((b) => isDueSoon(b, now)) ? DUE_SOON_MS : IDLE_MS;
}
