// Run whenever the main screen is entered with a stored set-up: the engine runs, the folder still exists in
// it, and the server device's addresses are refreshed. Never fails.
import { invoke } from "../shell/bridge";
import { failureKind } from "../shell/commandFailure";
import { getServerIdentity } from "../service/endpoints";
import { failureText } from "../shell/failureText";
import { addServerDevice, uiLog } from "../shell/native";
import type { SetupConfig } from "../config/setupConfig";

// "folderClosed": all well, and the engine's start closed a folder an earlier version had left open to
// other accounts, which the user is told once.
export type StartupCheckAnswer = "ok" | "folderMissing" | "folderClosed";

// The engine's start answers the folders it closed, or null.
function closedAny(answer: unknown): boolean {
  const closed = (answer as { closedFolders?: unknown } | null)?.closedFolders;
  return Array.isArray(closed) && closed.length > 0;
}

// The engine's start ended a move of the folder that the last run did not live to end: the text says how.
function moveEnded(answer: unknown): string {
  const text = (answer as { folderMoveEnded?: unknown } | null)
    ?.folderMoveEnded;
  return typeof text === "string" ? text : "";
}

export async function startupCheck(
  config: SetupConfig,
  onMoveEnded: (text: string) => void = () => {},
): Promise<StartupCheckAnswer> {
  let closed = false;
  try {
    const answer = await invoke("st_ensure_running");
    closed = closedAny(answer);
    const ended = moveEnded(answer);
    if (ended) onMoveEnded(ended);
  } catch (error) {
    uiLog("warn", `syncthing did not start: ${failureText(error)}`);
    return "ok";
  }
  try {
    await invoke("st_folder_status", { folderId: config.folderId });
  } catch (error) {
    if (failureKind(error) === "notFound") {
      uiLog(
        "warn",
        `syncthing has no folder ${config.folderId}; setting up again`,
      );
      return "folderMissing";
    }
  }
  try {
    const identity = await getServerIdentity();
    if (identity.deviceId === config.serverDeviceId) {
      await addServerDevice(identity.deviceId, identity.addresses ?? []);
    }
  } catch {
    // The addresses stay as they were; an expired session is met by the main screen's own requests.
  }
  return closed ? "folderClosed" : "ok";
}
