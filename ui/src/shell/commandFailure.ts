// A native command's failure as the page acts on it: the text that is shown or logged, and beside it what
// happened (its kind and, for a stopped series of steps, the item it stopped at). Callers decide on the
// kind and the item, never on the text, so rewording a text changes no behaviour.

export type FailureKind =
  | "other"
  | "engineUnreachable"
  | "notFound"
  | "ignoresRefused"
  | "keyringLocked"
  | "keyringUnreachable"
  // A location change's move stopped after something moved: the folder stays paused.
  | "moveStopped";

const KINDS: readonly FailureKind[] = [
  "other",
  "engineUnreachable",
  "notFound",
  "ignoresRefused",
  "keyringLocked",
  "keyringUnreachable",
  "moveStopped",
];

// An Error whose message is the failure's text, so that whatever reads an error's message or writes it as
// a string (the page log, a message line) keeps the command's own words.
export class CommandFailure extends Error {
  constructor(
    readonly text: string,
    readonly kind: FailureKind = "other",
    readonly item?: string,
  ) {
    super(text);
    this.name = "CommandFailure";
  }

  override toString(): string {
    return this.text;
  }
}

// A failure answer of the command channel: the text in `value`, and `kind` and `item` when the native side
// gives them. An answer without them, or with a kind this page does not know, is of kind "other".
export function failureFromAnswer(answer: {
  value: unknown;
  kind?: unknown;
  item?: unknown;
}): CommandFailure {
  const kind = KINDS.find((known) => known === answer.kind) ?? "other";
  return new CommandFailure(
    typeof answer.value === "string" ? answer.value : String(answer.value),
    kind,
    typeof answer.item === "string" && answer.item !== ""
      ? answer.item
      : undefined,
  );
}

// The kind of whatever a call rejected with: "other" for anything but a command's failure.
export function failureKind(reason: unknown): FailureKind {
  return reason instanceof CommandFailure ? reason.kind : "other";
}

// The item a command's failure stopped at, if it names one.
export function failureItem(reason: unknown): string | undefined {
  return reason instanceof CommandFailure ? reason.item : undefined;
}
