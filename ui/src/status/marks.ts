// Files the page shows as being sent before the service says so. Lives as long as the page; never saved.

const DEFAULT_MS = 2_500;
const HOLD_MS = 86_400_000;
// The extra wait before the last notification, so that the views recompute after the mark has ended.
const AFTER_END_MS = 50;

const expiries = new Map<string, number>();
const subscribers = new Set<() => void>();

function notifyAll(): void {
  for (const callback of [...subscribers]) callback();
}

export function markRecent(
  ids: string[],
  durationMs: number = DEFAULT_MS,
): void {
  if (ids.length === 0) return;
  const end = Date.now() + durationMs;
  for (const id of ids) expiries.set(id, Math.max(expiries.get(id) ?? 0, end));
  notifyAll();
  setTimeout(notifyAll, durationMs + AFTER_END_MS);
}

// Marks the files until released; the release leaves them marked for the default time more.
export function holdMarks(ids: string[]): () => void {
  markRecent(ids, HOLD_MS);
  return () => {
    for (const id of ids) expiries.delete(id);
    markRecent(ids);
  };
}

export function isMarked(
  id: string | null | undefined,
  now: number = Date.now(),
): boolean {
  if (!id) return false;
  return (expiries.get(id) ?? 0) > now;
}

export function subscribeMarks(callback: () => void): () => void {
  subscribers.add(callback);
  return () => {
    subscribers.delete(callback);
  };
}

// For tests: the page starts with no marks.
export function resetMarks(): void {
  expiries.clear();
  subscribers.clear();
}
