import { Button } from "../../../components/Button";
import { texts } from "../../../text/texts";
import "./location.css";

// A location change's account that lasts: a move stopped part-way or ended by the start (where the files
// are, and that syncing stays paused), or files saved meanwhile. Unlike the message line it stays, across
// the views, until the user closes it or the next change ends.
export function MoveNotice({
  text,
  onClose,
}: {
  text: string | null;
  onClose: () => void;
}) {
  if (text === null) return null;
  return (
    <div className="update-banner move-stopped-notice" role="alert">
      <span className="update-banner-text move-stopped-text">{text}</span>
      <Button variant="secondary" size="sm" onClick={onClose}>
        {texts.common.close}
      </Button>
    </div>
  );
}
