import { Button } from "../../components/Button";
import { texts } from "../../text/texts";

// The companies folder was open to other accounts on this computer and is now this account's alone.
export function FolderClosedBanner({ onSeen }: { onSeen: () => void }) {
  return (
    <div className="update-banner folder-closed-banner" role="status">
      <span className="update-banner-text">{texts.privacy.folderClosed}</span>
      <Button variant="secondary" size="sm" onClick={onSeen}>
        {texts.privacy.understood}
      </Button>
    </div>
  );
}
