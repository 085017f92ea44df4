// Placeholder with the agreed signatures until the shell's start-at-logon facility lands in this folder.
export async function enable(): Promise<void> {
  throw "autostart facility unavailable";
}

export async function disable(): Promise<void> {
  throw "autostart facility unavailable";
}

export async function isEnabled(): Promise<boolean> {
  throw "autostart facility unavailable";
}
