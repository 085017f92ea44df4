import { Button } from "../../components/Button";
import { invoke } from "../../shell/bridge";
import { texts } from "../../text/texts";

// A downloaded update has waited long enough: offer to install it now. A failure leaves the banner up.
export function UpdateBanner() {
  return (
    <div className="update-banner">
      <span className="update-banner-text">
        <strong>{texts.update.ready}</strong>. {texts.update.readyHint}
      </span>
      <Button
        variant="secondary"
        size="sm"
        onClick={() => void invoke("update_now").catch(() => {})}
      >
        {texts.update.restart}
      </Button>
    </div>
  );
}
