// A failure written as text for the log: a text unchanged, an error as its name, ": " and its message.
export function failureText(reason: unknown): string {
  if (typeof reason === "string") return reason;
  if (reason instanceof Error) return `${reason.name}: ${reason.message}`;
  try {
    return String(reason);
  } catch {
    return "unknown failure";
  }
}
