// The screen flow of the page as a pure reducer. `epoch` counts every change of screen or of the held set-up
// record (a field replaced in the same record does not count), so that a late answer of a start-up check can
// tell whether the state it was started for is still the current one.
import type { SetupConfig } from "../config/setupConfig";

export type Screen = "loading" | "login" | "setup" | "main";

export interface FlowState {
  screen: Screen;
  config: SetupConfig | null;
  epoch: number;
  // The epoch whose start-up check is to run, set when the main screen is entered with a stored record.
  checkEpoch: number | null;
  // Set when a check found the folder missing: the stored record goes too.
  dropStored: boolean;
}

export type FlowAction =
  | { type: "sessionChecked"; found: boolean; stored: SetupConfig | null }
  | { type: "loggedIn"; stored: SetupConfig | null }
  | { type: "setupComplete"; config: SetupConfig }
  | { type: "sessionExpired" }
  | { type: "switchedAccount" }
  | { type: "loggedOut" }
  | { type: "configChanged"; config: SetupConfig }
  | { type: "reconfigure" }
  | { type: "folderMissing"; epoch: number };

export const initialFlow: FlowState = {
  screen: "loading",
  config: null,
  epoch: 0,
  checkEpoch: null,
  dropStored: false,
};

function to(
  state: FlowState,
  screen: Screen,
  config: SetupConfig | null,
  check = false,
): FlowState {
  const epoch = state.epoch + 1;
  return {
    screen,
    config,
    epoch,
    checkEpoch: check ? epoch : null,
    dropStored: false,
  };
}

// With a session: the main screen with the stored record and its check, or the set-up without one.
function enterApp(state: FlowState, stored: SetupConfig | null): FlowState {
  return stored
    ? to(state, "main", stored, true)
    : to(state, "setup", state.config);
}

export function isCheckCurrent(state: FlowState, epoch: number): boolean {
  return (
    state.screen === "main" && state.config !== null && state.epoch === epoch
  );
}

export function flowReducer(state: FlowState, action: FlowAction): FlowState {
  switch (action.type) {
    case "sessionChecked":
      if (state.screen !== "loading") return state;
      return action.found
        ? enterApp(state, action.stored)
        : to(state, "login", state.config);
    case "loggedIn":
      return state.screen === "login" ? enterApp(state, action.stored) : state;
    case "setupComplete":
      return state.screen === "setup" ||
        (state.screen === "main" && !state.config)
        ? to(state, "main", action.config)
        : state;
    case "sessionExpired":
    case "loggedOut":
      return state.screen === "setup" || state.screen === "main"
        ? to(state, "login", state.config)
        : state;
    case "switchedAccount":
      return state.screen === "setup" ? to(state, "login", null) : state;
    case "configChanged":
      return state.screen === "main" && state.config
        ? { ...state, config: action.config }
        : state;
    case "reconfigure":
      return state.screen === "main" ? to(state, "setup", null) : state;
    case "folderMissing":
      return isCheckCurrent(state, action.epoch)
        ? { ...to(state, "setup", null), dropStored: true }
        : state;
  }
}
