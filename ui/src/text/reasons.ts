import { texts } from "./texts";

type NotSentReason = keyof typeof texts.notify.notSent;

// The text for a send-now that did not go out. The reason is the service's text: it is looked up only among
// the table's own keys, so that no other value picks up anything but the text for "other".
export function notSentText(reason: unknown): string {
  const table = texts.notify.notSent;
  if (typeof reason === "string" && Object.hasOwn(table, reason))
    return table[reason as NotSentReason];
  return table.other;
}
