// What the message line says after a send-now answer; null clears it.
import type { SendNowResult } from "../../../service/records";
import { texts } from "../../../text/texts";
import { lookup } from "../lookup";

export function sendNowText(
  answer: SendNowResult | null | undefined,
): string | null {
  switch (answer?.result) {
    case "sent":
      return texts.notify.sendNowSent;
    case "failed":
      return texts.notify.sendNowFailed;
    case "nothing":
      return texts.notify.sendNowNothing;
    case "notSent":
      return (
        lookup(texts.notify.notSent, answer.reason) ??
        texts.notify.notSent.other
      );
    default:
      return null;
  }
}
