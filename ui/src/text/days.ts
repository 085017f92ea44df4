// Local calendar days, apart from the formats (which take the time zone when they are built).

// The local midnight that begins the day of `now`, and the one after it: day headings change only there.
export function startOfDay(now: number): number {
  const today = new Date(now);
  return new Date(
    today.getFullYear(),
    today.getMonth(),
    today.getDate(),
  ).getTime();
}

export function nextMidnight(now: number): number {
  const today = new Date(now);
  return new Date(
    today.getFullYear(),
    today.getMonth(),
    today.getDate() + 1,
  ).getTime();
}
