// Turns counts, sizes and instants into Catalan text. Every date rule works in the computer's local time zone;
// instants are milliseconds since the Unix epoch. An instant that is not a number formats as an empty text.
import { texts } from "./texts";

export type TemplateValues = Record<string, string | number>;

const PLACEHOLDER = /\{([A-Za-z0-9_]+)\}/g;

// Fills {name} placeholders whose name is among the values; others stay as they are. Numbers are written
// in plain digits. The text is scanned once, so a value holding braces is inserted unchanged.
export function formatTemplate(text: string, values: TemplateValues): string {
  return text.replace(PLACEHOLDER, (whole, name: string) =>
    Object.prototype.hasOwnProperty.call(values, name)
      ? String(values[name])
      : whole,
  );
}

// The formats are built once: creating them is the expensive part.
const countFormat = new Intl.NumberFormat("ca", {
  maximumFractionDigits: 0,
  useGrouping: true,
});
const sizeFormat = new Intl.NumberFormat("ca", {
  maximumFractionDigits: 1,
  useGrouping: true,
});
const timeFormat = new Intl.DateTimeFormat("ca", {
  hour: "2-digit",
  minute: "2-digit",
  hourCycle: "h23",
});
const dayMonthFormat = new Intl.DateTimeFormat("ca", {
  day: "numeric",
  month: "short",
});
const dayMonthYearFormat = new Intl.DateTimeFormat("ca", {
  day: "numeric",
  month: "short",
  year: "numeric",
});
const longDayFormat = new Intl.DateTimeFormat("ca", {
  weekday: "long",
  day: "numeric",
  month: "long",
});

export function formatCount(n: number): string {
  return countFormat.format(n);
}

// The one-text for exactly 1, the many-text otherwise, with {n} in the Catalan number format.
export function plural(n: number, one: string, many: string): string {
  return formatTemplate(n === 1 ? one : many, { n: formatCount(n) });
}

const KIB = 1024;
const MIB = KIB * 1024;
const GIB = MIB * 1024;

export function formatSize(bytes: number): string {
  if (bytes < KIB) return `${bytes} B`;
  if (bytes < MIB) return `${sizeFormat.format(bytes / KIB)} kB`;
  if (bytes < GIB) return `${sizeFormat.format(bytes / MIB)} MB`;
  return `${sizeFormat.format(bytes / GIB)} GB`;
}

function validDate(instant: number): Date | null {
  if (typeof instant !== "number" || !Number.isFinite(instant)) return null;
  const date = new Date(instant);
  return Number.isNaN(date.getTime()) ? null : date;
}

function sameDay(a: Date, b: Date): boolean {
  return (
    a.getFullYear() === b.getFullYear() &&
    a.getMonth() === b.getMonth() &&
    a.getDate() === b.getDate()
  );
}

// Parses a service date-time text into an instant; NaN when it is not one.
export function parseInstant(text: unknown): number {
  return typeof text === "string" ? Date.parse(text) : Number.NaN;
}

export function formatTimeOfDay(instant: number): string {
  const date = validDate(instant);
  return date ? timeFormat.format(date) : "";
}

export function formatDayMonth(instant: number): string {
  const date = validDate(instant);
  return date ? dayMonthFormat.format(date) : "";
}

// The time column of a list: the time today, the day and month this year, else with the year.
export function formatListTime(
  instant: number,
  now: number = Date.now(),
): string {
  const date = validDate(instant);
  if (!date) return "";
  const today = new Date(now);
  if (sameDay(date, today)) return timeFormat.format(date);
  if (date.getFullYear() === today.getFullYear())
    return dayMonthFormat.format(date);
  return dayMonthYearFormat.format(date);
}

export function dayHeading(instant: number, now: number = Date.now()): string {
  const date = validDate(instant);
  if (!date) return "";
  const today = new Date(now);
  if (sameDay(date, today)) return texts.recents.today;
  // The local calendar day before today; the Date constructor carries across month and year ends.
  const yesterday = new Date(
    today.getFullYear(),
    today.getMonth(),
    today.getDate() - 1,
  );
  if (sameDay(date, yesterday)) return texts.recents.yesterday;
  const long = longDayFormat.format(date);
  return long.charAt(0).toUpperCase() + long.slice(1);
}

const HOUR_MS = 3_600_000;

// The countdown of a send due within the hour, else the absolute phrase; none once the instant has passed.
export function duePhrase(due: number, now: number): string | null {
  const remaining = due - now;
  if (!(remaining > 0)) return null;
  if (remaining < HOUR_MS) {
    const seconds = Math.ceil(remaining / 1000);
    const clock = `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, "0")}`;
    return formatTemplate(texts.waiting.inClock, { time: clock });
  }
  return absoluteDuePhrase(due, now);
}

export function absoluteDuePhrase(due: number, now: number): string {
  const date = validDate(due);
  if (!date) return "";
  const time = timeFormat.format(date);
  if (sameDay(date, new Date(now)))
    return formatTemplate(texts.waiting.at, { time });
  return formatTemplate(texts.waiting.atDay, {
    date: dayMonthFormat.format(date),
    time,
  });
}

// The age of the last status check in whole minutes, never turned into hours.
export function checkedAgo(checkedAt: number, now: number): string {
  const minutes = Math.floor((now - checkedAt) / 60_000);
  return minutes < 1
    ? texts.sync.checkedNow
    : formatTemplate(texts.sync.checkedAgo, { n: minutes });
}
