import { CommandFailure } from "./commandFailure";

// A failure written as text for the log: a text or a command's failure as its text, any other error as its
// name, ": " and its message.
export function failureText(reason: unknown): string {
  if (typeof reason === "string") return reason;
  if (reason instanceof CommandFailure) return reason.text;
  if (reason instanceof Error) return `${reason.name}: ${reason.message}`;
  try {
    return String(reason);
  } catch {
    return "unknown failure";
  }
}
