import { describe, expect, it } from "vitest";
import type { WaitingBatch } from "../../service/records";
import {
  dialogReducer,
  noDialog,
  sendingWorkspace,
  type DialogAction,
  type MainDialog,
} from "./mainDialog";

const reloadA = () => {};
const reloadB = () => {};
const batch = { workspaceId: "w1", files: [] } as unknown as WaitingBatch;
const moveOpen: MainDialog = {
  kind: "move",
  paths: ["a/x"],
  reload: reloadA,
  busy: false,
};
const moveBusy: MainDialog = { ...moveOpen, busy: true };
const sendBusy: MainDialog = {
  kind: "sendNow",
  batch,
  reload: reloadA,
  busy: true,
};

describe("main screen dialogs", () => {
  it.each<[string, MainDialog, DialogAction, MainDialog]>([
    [
      "opens from none, idle",
      noDialog,
      {
        type: "open",
        dialog: { kind: "move", paths: ["a/x"] },
        reload: reloadA,
      },
      moveOpen,
    ],
    [
      "keeps the open dialog and its reload when another asks to open",
      moveOpen,
      {
        type: "open",
        dialog: { kind: "delete", paths: ["b"] },
        reload: reloadB,
      },
      moveOpen,
    ],
    [
      "keeps a busy dialog when another asks to open",
      moveBusy,
      { type: "open", dialog: { kind: "sendNow", batch }, reload: reloadB },
      moveBusy,
    ],
    ["is dismissed while idle", moveOpen, { type: "dismiss" }, noDialog],
    [
      "is not dismissed while its work runs",
      moveBusy,
      { type: "dismiss" },
      moveBusy,
    ],
    [
      "starts its own work",
      moveOpen,
      { type: "start", kind: "move" },
      moveBusy,
    ],
    [
      "ignores work of another kind",
      moveOpen,
      { type: "start", kind: "delete" },
      moveOpen,
    ],
    [
      "is idle again when its work stops without closing it",
      moveBusy,
      { type: "stop", kind: "move" },
      moveOpen,
    ],
    [
      "closes when its work finishes, busy or not",
      moveBusy,
      { type: "finish", kind: "move" },
      noDialog,
    ],
    [
      "stays open when another kind's work finishes",
      moveBusy,
      { type: "finish", kind: "notify" },
      moveBusy,
    ],
    [
      "stays closed when late work stops",
      noDialog,
      { type: "stop", kind: "move" },
      noDialog,
    ],
  ])("%s", (_, state, action, expected) => {
    expect(dialogReducer(state, action)).toEqual(expected);
  });

  it("names the workspace being sent only while its send runs", () => {
    expect(sendingWorkspace(sendBusy)).toBe("w1");
    expect(sendingWorkspace({ ...sendBusy, busy: false })).toBeNull();
    expect(sendingWorkspace(moveBusy)).toBeNull();
    expect(sendingWorkspace(noDialog)).toBeNull();
  });
});
