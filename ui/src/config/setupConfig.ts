// The record of a finished device set-up, kept in the page's local storage.
export interface SetupConfig {
  folderId: string;
  folderLabel: string;
  serverDeviceId: string;
  // Where the set-up put the folder. A later move leaves it as it was: where the folder is now is the
  // engine's to say, in the sync overview.
  path: string;
  deviceName: string;
}

export const SETUP_KEY = "durnavel-sync.setup";

// The stored record, or null when none is stored or what is stored is not a JSON object.
export function loadSetupConfig(): SetupConfig | null {
  let text: string | null;
  try {
    text = localStorage.getItem(SETUP_KEY);
  } catch {
    return null;
  }
  if (!text) return null;
  try {
    const value: unknown = JSON.parse(text);
    return typeof value === "object" && value !== null && !Array.isArray(value)
      ? (value as SetupConfig)
      : null;
  } catch {
    return null;
  }
}

export function saveSetupConfig(config: SetupConfig): void {
  localStorage.setItem(SETUP_KEY, JSON.stringify(config));
}

export function clearSetupConfig(): void {
  try {
    localStorage.removeItem(SETUP_KEY);
  } catch {
    // nothing stored that could be read back either
  }
}
