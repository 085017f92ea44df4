import { describe, expect, it } from "vitest";
import { CommandFailure } from "../shell/commandFailure";
import { texts } from "../text/texts";
import { ApiError } from "./errors";
import { failureMessage, type FailureWording } from "./failureMessage";
import { TransportError } from "./transportFailure";

const moveStopped = new CommandFailure(
  "No s’ha pogut moure b.pdf",
  "notFound",
  "/B/b.pdf",
);
const refused = new ApiError(409, "Aquest nom ja és d'un altre equip");
const unreachable = new TransportError("could not connect: refused");
const noChannel = new Error("native command channel unavailable");

// The shapes of wording the page's callers give.
const messageLine: FailureWording = {};
const commandsOnly: FailureWording = { ownWords: ["command"] };
const moving: FailureWording = {
  ownWords: ["command"],
  fallback: texts.move.failed,
};
const signingIn: FailureWording = {
  ownWords: ["service"],
  byKind: { keyringLocked: () => texts.login.keyringLocked },
  fallback: texts.login.error,
};
const ignoring: FailureWording = {
  byKind: { ignoresRefused: (item) => `refused: ${item ?? "none"}` },
};
const byCode: FailureWording = {
  ownWords: [],
  byCode: { NO_RECIPIENTS: "no recipients" },
  fallback: "notice failed",
};

describe("failureMessage", () => {
  it.each([
    [
      "a command's failure, in its words",
      moveStopped,
      messageLine,
      moveStopped.text,
    ],
    ["a bare text, as a command's", "refused", messageLine, "refused"],
    [
      "the service's refusal, in its words",
      refused,
      messageLine,
      refused.message,
    ],
    [
      "an office out of reach: the general text",
      unreachable,
      messageLine,
      texts.common.error,
    ],
    [
      "any other error, as its message",
      noChannel,
      messageLine,
      noChannel.message,
    ],
    ["something not an error", 42, messageLine, texts.common.error],
    ["nothing at all", undefined, messageLine, texts.common.error],

    [
      "commands only: a command's failure",
      moveStopped,
      commandsOnly,
      moveStopped.text,
    ],
    [
      "commands only: the service's refusal",
      refused,
      commandsOnly,
      texts.common.error,
    ],
    [
      "commands only: another error",
      noChannel,
      commandsOnly,
      texts.common.error,
    ],
    [
      "own fallback: a command's failure",
      moveStopped,
      moving,
      moveStopped.text,
    ],
    [
      "own fallback: an error",
      new Error("report refused"),
      moving,
      texts.move.failed,
    ],

    ["service only: its refusal", refused, signingIn, refused.message],
    ["service only: out of reach", unreachable, signingIn, texts.login.error],
    [
      "service only: a command's text kept back",
      new CommandFailure("save tokens: no answer"),
      signingIn,
      texts.login.error,
    ],
    [
      "a kind worded by the caller",
      new CommandFailure("save tokens: locked", "keyringLocked"),
      signingIn,
      texts.login.keyringLocked,
    ],

    [
      "a kind worded with its item",
      new CommandFailure("bad", "ignoresRefused", "*.tmp"),
      ignoring,
      "refused: *.tmp",
    ],
    [
      "a kind worded with no item",
      new CommandFailure("bad", "ignoresRefused"),
      ignoring,
      "refused: none",
    ],
    [
      "a kind the caller leaves alone",
      new CommandFailure("engine away", "engineUnreachable"),
      ignoring,
      "engine away",
    ],

    [
      "a code worded by the caller",
      new ApiError(422, "x", "NO_RECIPIENTS"),
      byCode,
      "no recipients",
    ],
    [
      "a code the caller does not know",
      new ApiError(422, "x", "OTHER"),
      byCode,
      "notice failed",
    ],
    [
      "an inherited name is no code",
      new ApiError(422, "x", "constructor"),
      byCode,
      "notice failed",
    ],
    [
      "no words shown: a command's failure",
      moveStopped,
      byCode,
      "notice failed",
    ],
  ])("%s", (_, failure, wording, shown) => {
    expect(failureMessage(failure, wording)).toBe(shown);
  });
});
