import type { FolderPrivacy } from "../../../shell/native";
import { privacyNoteText } from "./privacyNote";

// The chosen place can be opened by other accounts: whether the change closes it, or cannot.
export function PrivacyNote({ privacy }: { privacy: FolderPrivacy }) {
  const text = privacyNoteText(privacy);
  return text === null ? null : (
    <p className="folder-open-note" role="status">
      {text}
    </p>
  );
}
