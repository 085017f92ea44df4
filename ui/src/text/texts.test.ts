import { describe, expect, it } from "vitest";
import { texts } from "./texts";
import { notSentText } from "./reasons";

function leaves(node: object, prefix = ""): [string, string][] {
  return Object.entries(node).flatMap(([key, value]) =>
    typeof value === "string"
      ? [[prefix + key, value] as [string, string]]
      : leaves(value, `${prefix}${key}.`),
  );
}

describe("text table", () => {
  const all = leaves(texts);

  it("holds every key path once, with the sections in order", () => {
    expect(all).toHaveLength(233);
    expect(Object.keys(texts)).toEqual([
      "appName",
      "common",
      "login",
      "setup",
      "status",
      "settings",
      "nav",
      "sync",
      "recents",
      "file",
      "privacy",
      "update",
      "notify",
      "folder",
      "waiting",
      "delete",
      "selection",
      "move",
    ]);
    expect(Object.keys(texts.notify.notSent)).toEqual([
      "no_members",
      "notifications_disabled",
      "all_invalid_emails",
      "send_failed",
      "all_deleted",
      "other",
    ]);
  });

  it("uses the typographic apostrophe everywhere", () => {
    expect(
      all.filter(([, text]) => text.includes("'")).map(([key]) => key),
    ).toEqual([]);
    expect(all.filter(([, text]) => text.includes("..."))).toEqual([]);
  });

  it("places only the known placeholders", () => {
    const names = new Set(
      all.flatMap(([, text]) =>
        [...text.matchAll(/\{(\w+)\}/g)].map((m) => m[1]),
      ),
    );
    expect([...names].sort()).toEqual([
      "client",
      "date",
      "folder",
      "n",
      "name",
      "pattern",
      "place",
      "time",
      "total",
      "when",
    ]);
  });
});

describe("reason texts", () => {
  it.each([
    ["no_members", "No s’ha enviat: el client no té ningú a qui avisar."],
    [
      "send_failed",
      "No s’ha pogut enviar el correu. Torna-ho a provar amb «Avisa el client».",
    ],
    ["other", "No s’ha enviat el correu."],
    ["__proto__", "No s’ha enviat el correu."],
    ["toString", "No s’ha enviat el correu."],
    [undefined, "No s’ha enviat el correu."],
    [42, "No s’ha enviat el correu."],
  ])("%s", (reason, expected) => {
    expect(notSentText(reason)).toBe(expected);
  });
});
