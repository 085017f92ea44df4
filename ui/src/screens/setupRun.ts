// The device set-up run: every step waits for the one before, and the first failure ends the run. Nothing
// that a failed run did is undone; a new run does every step again.
import { addServerDevice } from "../shell/native";
import { saveSetupConfig, type SetupConfig } from "../config/setupConfig";
import { claimDevice, getServerIdentity } from "../service/endpoints";
import { invoke } from "../shell/bridge";
import { enable as enableAutostart } from "../shell/autostart";

export const FALLBACK_DEVICE_NAME = "El meu ordinador";

export function deviceNameToSend(typed: string): string {
  return typed.trim() || FALLBACK_DEVICE_NAME;
}

export async function runSetup(
  folderPath: string,
  typedName: string,
): Promise<SetupConfig> {
  await invoke("st_ensure_running");
  const myId = await invoke<string>("st_my_id");
  const name = deviceNameToSend(typedName);
  await invoke("st_set_device_name", { name });
  const server = await getServerIdentity();
  await addServerDevice(server.deviceId, server.addresses ?? []);
  await claimDevice(myId, name);
  await invoke("st_upsert_folder", {
    folderId: server.folderId,
    label: server.folderLabel,
    path: folderPath,
    serverDeviceId: server.deviceId,
  });
  const config: SetupConfig = {
    folderId: server.folderId,
    folderLabel: server.folderLabel,
    serverDeviceId: server.deviceId,
    path: folderPath,
    deviceName: name,
  };
  saveSetupConfig(config);
  try {
    await enableAutostart();
  } catch {
    // The set-up is complete without it; the settings can switch it on later.
  }
  return config;
}
