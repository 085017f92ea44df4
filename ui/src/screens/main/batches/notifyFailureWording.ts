// How a failed preview or send of a client notice is worded: the service's refusals it knows by code, and
// for anything else the text that asks to check before trying again.
import {
  FILE_NOT_ELIGIBLE,
  NOTIFY_IN_PROGRESS,
  NO_RECIPIENTS,
} from "../../../service";
import type { FailureWording } from "../../../service/failureMessage";
import { texts } from "../../../text/texts";

export const notifyFailureWording: FailureWording = {
  ownWords: [],
  byCode: {
    [NO_RECIPIENTS]: texts.notify.noRecipients,
    [NOTIFY_IN_PROGRESS]: texts.notify.inProgress,
    [FILE_NOT_ELIGIBLE]: texts.notify.notEligible,
  },
  fallback: texts.notify.failed,
};
