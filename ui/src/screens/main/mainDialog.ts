// The main screen's dialogs as one state: at most one is open, and the view that opened it is reloaded
// when its work is done. Pure, so that its rules are tested as a table.
import type { WaitingBatch } from "../../service/records";
import type { NotifyTarget } from "./batches/NotifyClientDialog";
import type { Reload } from "./viewProps";

export type OpenDialog =
  | { kind: "notify"; target: NotifyTarget }
  | { kind: "sendNow"; batch: WaitingBatch }
  | { kind: "delete"; paths: string[] }
  | { kind: "move"; paths: string[] };

// `busy` while the dialog's work runs: it cannot be dismissed meanwhile.
export type MainDialog =
  { kind: "none" } | (OpenDialog & { reload: Reload; busy: boolean });

export type DialogAction =
  | { type: "open"; dialog: OpenDialog; reload: Reload }
  | { type: "dismiss" }
  | { type: "start"; kind: OpenDialog["kind"] }
  | { type: "stop"; kind: OpenDialog["kind"] }
  | { type: "finish"; kind: OpenDialog["kind"] };

export const noDialog: MainDialog = { kind: "none" };

// What the screen hands a room whose actions open dialogs: the one dialog and its steps.
export interface DialogHost {
  dialog: MainDialog;
  dispatch: (action: DialogAction) => void;
}

// Another dialog cannot open over an open one; work that ends acts only on the dialog it began in.
export function dialogReducer(
  state: MainDialog,
  action: DialogAction,
): MainDialog {
  switch (action.type) {
    case "open":
      return state.kind === "none"
        ? { ...action.dialog, reload: action.reload, busy: false }
        : state;
    case "dismiss":
      return state.kind !== "none" && !state.busy ? noDialog : state;
    case "start":
      return state.kind === action.kind && !state.busy
        ? { ...state, busy: true }
        : state;
    case "stop":
      return state.kind === action.kind && state.busy
        ? { ...state, busy: false }
        : state;
    case "finish":
      return state.kind === action.kind ? noDialog : state;
  }
}

// The workspace whose batch is being sent now, for the views' cards.
export function sendingWorkspace(state: MainDialog): string | null {
  return state.kind === "sendNow" && state.busy
    ? state.batch.workspaceId
    : null;
}
