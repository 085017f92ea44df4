// The text for a failed preview or send of a client notice.
import {
  ApiError,
  FILE_NOT_ELIGIBLE,
  NOTIFY_IN_PROGRESS,
  NO_RECIPIENTS,
} from "../../service";
import { texts } from "../../text/texts";
import { lookup } from "./lookup";

const BY_CODE: Record<string, string> = {
  [NO_RECIPIENTS]: texts.notify.noRecipients,
  [NOTIFY_IN_PROGRESS]: texts.notify.inProgress,
  [FILE_NOT_ELIGIBLE]: texts.notify.notEligible,
};

export function notifyErrorText(failure: unknown): string {
  return (
    (failure instanceof ApiError ? lookup(BY_CODE, failure.code) : undefined) ??
    texts.notify.failed
  );
}
