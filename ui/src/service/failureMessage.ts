// The one road from a caught failure to the text the user reads. A native command's failure reads as its
// own text, an error as its message (the service's refusal in its own words, the general text for an
// office out of reach). A caller gives only what it words otherwise: texts for kinds of command failure or
// for codes of the service's refusals, whose words it keeps from the user, and what it shows instead.
import { CommandFailure, type FailureKind } from "../shell/commandFailure";
import { texts } from "../text/texts";
import { ApiError } from "./errors";

// Whose words may reach the user: a native command's text, the service's refusal (an ApiError's message),
// or any error's message (the service's among them).
export type OwnWords = "command" | "service" | "error";

export interface FailureWording {
  // Shown for a failure whose words are kept from the user; the general "could not be completed" if absent.
  fallback?: string;
  // Whose words are shown as they are; a command's and any error's if absent.
  ownWords?: readonly OwnWords[];
  // Texts for the kinds of command failure this caller words itself, given the item the failure names.
  byKind?: Partial<Record<FailureKind, (item: string | undefined) => string>>;
  // Texts for the codes of the service's refusals this caller words itself.
  byCode?: Readonly<Record<string, string>>;
}

const COMMANDS_AND_ERRORS: readonly OwnWords[] = ["command", "error"];

// A code's text, from the table's own keys only (never an inherited one such as "constructor").
function codeText(
  table: Readonly<Record<string, string>> | undefined,
  code: string | undefined,
): string | undefined {
  return table && code !== undefined && Object.hasOwn(table, code)
    ? table[code]
    : undefined;
}

export function failureMessage(
  failure: unknown,
  wording: FailureWording = {},
): string {
  const {
    fallback = texts.common.error,
    ownWords = COMMANDS_AND_ERRORS,
    byKind,
    byCode,
  } = wording;
  if (failure instanceof CommandFailure) {
    const worded = byKind?.[failure.kind];
    if (worded) return worded(failure.item);
    return ownWords.includes("command") ? failure.text : fallback;
  }
  // A bare text, as a command's failure once was.
  if (typeof failure === "string")
    return ownWords.includes("command") ? failure : fallback;
  if (failure instanceof ApiError) {
    const coded = codeText(byCode, failure.code);
    if (coded !== undefined) return coded;
    if (ownWords.includes("service")) return failure.message;
  }
  if (failure instanceof Error && ownWords.includes("error"))
    return failure.message;
  return fallback;
}
