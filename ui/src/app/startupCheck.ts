// Run whenever the main screen is entered with a stored set-up: the engine runs, the folder still exists in
// it, and the server device's addresses are refreshed. Never fails.
import { invoke } from "../shell/bridge";
import { failureKind } from "../shell/commandFailure";
import { getServerIdentity } from "../service/endpoints";
import { failureText } from "../shell/failureText";
import { addServerDevice, uiLog } from "../shell/native";
import type { SetupConfig } from "../config/setupConfig";

export type StartupCheckAnswer = "ok" | "folderMissing";

export async function startupCheck(
  config: SetupConfig,
): Promise<StartupCheckAnswer> {
  try {
    await invoke("st_ensure_running");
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
  return "ok";
}
