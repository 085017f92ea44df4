// What the page learns about the system before its first screen: the operating system and whether the
// window has a translucent backdrop to show through.
export type Os = "macos" | "windows" | "linux";

export function detectOs(userAgent: string): Os {
  if (userAgent.includes("Mac")) return "macos";
  if (userAgent.includes("Windows")) return "windows";
  return "linux";
}

// Windows has the backdrop from build 22000 on; an unreadable version counts as without.
export function effectsFor(
  os: Os,
  osVersion: string | undefined,
): "on" | "off" {
  if (os === "macos") return "on";
  if (os === "linux" || typeof osVersion !== "string") return "off";
  const parts = osVersion.split(".");
  if (!parts.every((p) => /^\d+$/.test(p))) return "off";
  const build = parts.length > 2 ? Number(parts[2]) : 0;
  return build >= 22000 ? "on" : "off";
}
