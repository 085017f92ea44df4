import { Button } from "../../components/Button";
import { texts } from "../../text/texts";

// A location change whose move stopped part-way: where the files are and that syncing stays paused. Unlike
// the message line it stays, across the views, until the user closes it or the location changes.
export function MoveStoppedNotice({
  text,
  onClose,
}: {
  text: string;
  onClose: () => void;
}) {
  return (
    <div className="update-banner move-stopped-notice" role="alert">
      <span className="update-banner-text move-stopped-text">{text}</span>
      <Button variant="secondary" size="sm" onClick={onClose}>
        {texts.common.close}
      </Button>
    </div>
  );
}
