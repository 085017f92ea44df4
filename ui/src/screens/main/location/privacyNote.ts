import type { FolderPrivacy } from "../../../shell/native";
import { texts } from "../../../text/texts";

// What the confirmation says of a chosen place other accounts can open; null for a private one.
export function privacyNoteText(privacy: FolderPrivacy): string | null {
  switch (privacy) {
    case "closable":
      return texts.status.changePathOpenNote;
    case "staysOpen":
      return texts.status.changePathStaysOpenNote;
    default:
      return null;
  }
}
