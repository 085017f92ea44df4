// The page-wide senders of the native commands that must never disturb a screen: each ignores its failure.
import { inNativeWindow, invoke } from "./bridge";

function send(name: string, args?: Record<string, unknown>): void {
  try {
    invoke(name, args).catch(() => {});
  } catch {
    // no native channel (the page opened outside the application)
  }
}

export function uiReady(): void {
  send("ui_ready");
}

export function uiLog(level: "error" | "warn" | "info", message: string): void {
  send("ui_log", { level, message });
}

export function setUiBusy(busy: boolean): void {
  send("set_ui_busy", { busy });
}

export function uiActivity(): void {
  send("ui_activity");
}

// How long the page runs before it vouches that this start of the program works.
export const CONFIRM_AFTER_MS = 60_000;

// How long after a word refused or not heard the page gives it again: the native side counts its minute
// from before the page began, and refuses only a word that comes before it.
export const CONFIRM_AGAIN_MS = 5_000;

// The page's word that it has run a minute: a new version on trial is kept only on it. Resolves false when
// the word was refused or not heard, for the page to give it again; true when nothing more is asked of it.
export async function confirmWorking(): Promise<boolean> {
  if (!inNativeWindow()) return true;
  try {
    return (await invoke<boolean>("update_confirm")) !== false;
  } catch {
    return false;
  }
}

// The office's server as a device of the sync engine; its failure reaches the caller.
export const SERVER_DEVICE_NAME = "Durnavel";

export async function addServerDevice(
  deviceId: string,
  addresses: string[],
  name = SERVER_DEVICE_NAME,
): Promise<void> {
  await invoke("st_add_server_device", { deviceId, name, addresses });
}

// Whether other accounts on this computer can open the folder, and if so whether the set-up or a location
// change can close it ("staysOpen": another account's, a place another account can put another folder in,
// or a file system that keeps no modes). A folder that does not exist yet is private where it can be made
// so; a check that fails tells nothing.
export type FolderPrivacy = "private" | "closable" | "staysOpen";
export async function folderPrivacy(path: string): Promise<FolderPrivacy> {
  if (!path) return "private";
  try {
    const answer = await invoke<unknown>("folder_privacy", { path });
    return answer === "closable" || answer === "staysOpen" ? answer : "private";
  } catch {
    return "private";
  }
}
