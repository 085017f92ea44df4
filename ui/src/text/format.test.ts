import { describe, expect, it, vi } from "vitest";
import { texts } from "./texts";

// The formats take the time zone when they are built: fix it before the module loads.
vi.stubEnv("TZ", "Europe/Madrid");
const f = await import("./format");

// Local wall-clock instants in Europe/Madrid.
const at = (y: number, mo: number, d: number, h = 0, mi = 0, s = 0) =>
  new Date(y, mo - 1, d, h, mi, s).getTime();

describe("formatTemplate and plural", () => {
  it.each([
    [texts.folder.copiedMany, { n: 3 }, "3 fitxers copiats a «{name}»."],
    [
      texts.folder.copiedMany,
      { n: 3, name: "ACME" },
      "3 fitxers copiats a «ACME».",
    ],
    [texts.delete.titleMany, { n: 1234 }, "Vols eliminar 1234 fitxers?"],
    ["{a}{b}", { a: "{b}", b: "x" }, "{b}x"],
    ["{ no } {} {x-y}", { no: 1 }, "{ no } {} {x-y}"],
    ["{toString}", {}, "{toString}"],
  ])("fills %s with %o", (text, values, expected) => {
    expect(f.formatTemplate(text, values)).toBe(expected);
  });

  it.each([
    [1, "Fitxer eliminat."],
    [0, "0 fitxers eliminats."],
    [2, "2 fitxers eliminats."],
    [1234, "1.234 fitxers eliminats."],
    [1000000, "1.000.000 fitxers eliminats."],
  ])("plural of %d", (n, expected) => {
    expect(f.plural(n, texts.delete.doneOne, texts.delete.doneMany)).toBe(
      expected,
    );
  });

  it("keeps other placeholders for a later fill", () => {
    const withName = f.formatTemplate(texts.folder.copiedMany, {
      name: "ACME",
      n: "{n}",
    });
    expect(f.plural(12, texts.folder.copiedOne, withName)).toBe(
      "12 fitxers copiats a «ACME».",
    );
  });
});

describe("formatSize", () => {
  it.each([
    [0, "0 B"],
    [512, "512 B"],
    [1023, "1023 B"],
    [1024, "1 kB"],
    [1536, "1,5 kB"],
    [10240, "10 kB"],
    [1048575, "1.024 kB"],
    [1048576, "1 MB"],
    [5452595, "5,2 MB"],
    [1073741824, "1 GB"],
    [1099511627776, "1.024 GB"],
  ])("%d bytes", (bytes, expected) => {
    expect(f.formatSize(bytes)).toBe(expected);
  });
});

describe("dates in the local zone, across midnight and a daylight-saving change", () => {
  // 29 March 2026: clocks go from 02:00 to 03:00 in Madrid.
  const now = at(2026, 3, 29, 10, 0);

  it.each([
    ["earlier today, before the change", at(2026, 3, 29, 1, 30), "01:30"],
    ["just after midnight", at(2026, 3, 29, 0, 0), "00:00"],
    ["yesterday evening", at(2026, 3, 28, 23, 59), "28 de març"],
    [
      "31 December of last year",
      at(2025, 12, 31, 18, 0),
      "31 de des. del 2025",
    ],
  ])("formatListTime: %s", (_, instant, expected) => {
    expect(f.formatListTime(instant, now)).toBe(expected);
  });

  it.each([
    ["today", now, at(2026, 3, 29, 0, 0), "Avui"],
    ["yesterday across the change", now, at(2026, 3, 28, 23, 59), "Ahir"],
    [
      "yesterday across a month end",
      at(2026, 4, 1, 0, 10),
      at(2026, 3, 31, 23, 50),
      "Ahir",
    ],
    [
      "yesterday across a year end",
      at(2026, 1, 1, 8, 0),
      at(2025, 12, 31, 8, 0),
      "Ahir",
    ],
    ["two days ago", now, at(2026, 3, 27, 12, 0), "Divendres, 27 de març"],
  ])("dayHeading: %s", (_, today, instant, expected) => {
    expect(f.dayHeading(instant, today)).toBe(expected);
  });

  it("writes the time of day whatever the day", () => {
    expect(f.formatTimeOfDay(at(2024, 2, 5, 9, 5))).toBe("09:05");
    // 25 October 2026: 03:00 summer time becomes 02:00 winter time; the hour after the change is 02:30 again.
    expect(f.formatTimeOfDay(Date.UTC(2026, 9, 25, 1, 30))).toBe("02:30");
  });

  it.each([Number.NaN, Date.parse("not a date"), Infinity, 8.64e15 + 1])(
    "an invalid instant %s gives an empty text",
    (bad) => {
      expect(f.formatListTime(bad, now)).toBe("");
      expect(f.formatTimeOfDay(bad)).toBe("");
      expect(f.dayHeading(bad, now)).toBe("");
      expect(f.absoluteDuePhrase(bad, now)).toBe("");
    },
  );
});

describe("due phrases", () => {
  const now = at(2026, 3, 28, 23, 0);
  it.each([
    [0, null],
    [-5, null],
    [500, "d’aquí a 0:01"],
    [245_000, "d’aquí a 4:05"],
    [3_599_500, "d’aquí a 60:00"],
    [3_600_000, "el 29 de març cap a les 00:00"],
  ])("remaining %d ms", (remaining, expected) => {
    expect(f.duePhrase(now + remaining, now)).toBe(expected);
  });

  it("names tomorrow's date for a time after midnight, and only the time for today", () => {
    expect(f.absoluteDuePhrase(at(2026, 3, 29, 0, 30), now)).toBe(
      "el 29 de març cap a les 00:30",
    );
    expect(
      f.absoluteDuePhrase(at(2026, 3, 28, 23, 45), at(2026, 3, 28, 17, 0)),
    ).toBe("cap a les 23:45");
  });

  it.each([
    [0, "Comprovat ara mateix"],
    [59_999, "Comprovat ara mateix"],
    [60_000, "Comprovat fa 1 min"],
    [3 * 3_600_000, "Comprovat fa 180 min"],
  ])("check age %d ms", (age, expected) => {
    expect(f.checkedAgo(1_000_000, 1_000_000 + age)).toBe(expected);
  });
});
