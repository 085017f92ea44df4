// Orders the answers of one loader: an answer is applied only when no answer to a later request was
// applied before it, so a slow old answer never overwrites a newer one.
export function createNewest() {
  let asked = 0;
  let applied = 0;
  return {
    ask(): number {
      return ++asked;
    },
    // The ticket of the last request asked.
    latest(): number {
      return asked;
    },
    take(ticket: number): boolean {
      if (ticket <= applied) return false;
      applied = ticket;
      return true;
    },
  };
}
