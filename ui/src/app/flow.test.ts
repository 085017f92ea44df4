import { describe, expect, it } from "vitest";
import {
  flowReducer,
  initialFlow,
  type FlowAction,
  type FlowState,
} from "./flow";
import type { SetupConfig } from "../config/setupConfig";

const record: SetupConfig = {
  folderId: "f",
  folderLabel: "EMPRESES",
  serverDeviceId: "S",
  path: "/p",
  deviceName: "pc",
};
const other: SetupConfig = { ...record, deviceName: "renamed" };

function run(...actions: FlowAction[]): FlowState {
  return actions.reduce(flowReducer, initialFlow);
}
const summary = (s: FlowState) => [s.screen, s.config, s.checkEpoch !== null];

describe("screen flow", () => {
  it.each<[string, FlowAction[], unknown[]]>([
    [
      "session and record: main with its check",
      [{ type: "sessionChecked", found: true, stored: record }],
      ["main", record, true],
    ],
    [
      "session, no record: set-up",
      [{ type: "sessionChecked", found: true, stored: null }],
      ["setup", null, false],
    ],
    [
      "no session: sign-in",
      [{ type: "sessionChecked", found: false, stored: null }],
      ["login", null, false],
    ],
    [
      "sign-in with a record: main with its check",
      [
        { type: "sessionChecked", found: false, stored: null },
        { type: "loggedIn", stored: record },
      ],
      ["main", record, true],
    ],
    [
      "set-up complete: main without a check",
      [
        { type: "sessionChecked", found: true, stored: null },
        { type: "setupComplete", config: record },
      ],
      ["main", record, false],
    ],
    [
      "expiry during set-up: sign-in",
      [
        { type: "sessionChecked", found: true, stored: null },
        { type: "sessionExpired" },
      ],
      ["login", null, false],
    ],
    [
      "switch account: sign-in, record forgotten",
      [
        { type: "sessionChecked", found: true, stored: null },
        { type: "switchedAccount" },
      ],
      ["login", null, false],
    ],
    [
      "sign-out from main keeps the record",
      [
        { type: "sessionChecked", found: true, stored: record },
        { type: "loggedOut" },
      ],
      ["login", record, false],
    ],
    [
      "config change stays on main",
      [
        { type: "sessionChecked", found: true, stored: record },
        { type: "configChanged", config: other },
      ],
      ["main", other, true],
    ],
    [
      "reconfigure: set-up without a record",
      [
        { type: "sessionChecked", found: true, stored: record },
        { type: "reconfigure" },
      ],
      ["setup", null, false],
    ],
    [
      "a second session check changes nothing",
      [
        { type: "sessionChecked", found: false, stored: null },
        { type: "sessionChecked", found: true, stored: record },
      ],
      ["login", null, false],
    ],
  ])("%s", (_, actions, expected) => {
    expect(summary(run(...actions))).toEqual(expected);
  });

  it("a folder-missing answer applies to the main screen it was started for, and drops the record", () => {
    const main = run({ type: "sessionChecked", found: true, stored: record });
    const after = flowReducer(main, {
      type: "folderMissing",
      epoch: main.checkEpoch!,
    });
    expect([after.screen, after.config, after.dropStored]).toEqual([
      "setup",
      null,
      true,
    ]);
    // A rename while the check runs keeps the same record current.
    const renamed = flowReducer(main, { type: "configChanged", config: other });
    expect(
      flowReducer(renamed, { type: "folderMissing", epoch: main.checkEpoch! })
        .screen,
    ).toBe("setup");
  });

  it.each<[string, FlowAction[]]>([
    ["signed out meanwhile", [{ type: "loggedOut" }]],
    ["session expired meanwhile", [{ type: "sessionExpired" }]],
    [
      "signed out and back in meanwhile",
      [{ type: "loggedOut" }, { type: "loggedIn", stored: record }],
    ],
    [
      "set up anew meanwhile",
      [{ type: "reconfigure" }, { type: "setupComplete", config: record }],
    ],
  ])("a late folder-missing answer is ignored when %s", (_, meanwhile) => {
    const main = run({ type: "sessionChecked", found: true, stored: record });
    const later = meanwhile.reduce(flowReducer, main);
    const after = flowReducer(later, {
      type: "folderMissing",
      epoch: main.checkEpoch!,
    });
    expect(after).toBe(later);
    expect(after.dropStored).toBe(false);
  });
});
