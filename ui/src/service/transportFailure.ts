// A request that never got an answer from the office (time limit, refused connection, unknown host, a
// TLS failure): the shell's HTTP client says why in short English, which is for the log, never the screen.
import { texts } from "../text/texts";

// An error object, so that every screen words it with its own Catalan text (and one that shows an error's
// message shows the generic one); `detail` keeps the client's words.
export class TransportError extends Error {
  readonly detail: string;

  constructor(detail: string) {
    super(texts.common.error);
    this.name = "TransportError";
    this.detail = detail;
  }
}
