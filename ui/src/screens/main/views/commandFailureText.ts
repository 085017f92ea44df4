// A native command's failure as the message line shows it: its text unchanged.
export const commandFailureText = (failure: unknown): string =>
  typeof failure === "string"
    ? failure
    : failure instanceof Error
      ? failure.message
      : String(failure);
