// What happens when the page's script runs, before the first screen is drawn.
import { isAdmittedBase, SERVICE_BASE } from "../service/base";
import { failureText } from "../shell/failureText";
import { uiLog } from "../shell/native";
import { detectOs, effectsFor } from "./platform";

export function reportUncaughtFailures(target: Window = window) {
  target.addEventListener("error", (event) => {
    uiLog("error", `${event.message} @ ${event.filename}:${event.lineno}`);
  });
  target.addEventListener("unhandledrejection", (event) => {
    uiLog("error", `unhandled: ${failureText(event.reason)}`);
  });
}

// The operating system's version as the shell places it in the page before the script runs (Windows only).
function osVersion(): string | undefined {
  const value = (window as unknown as { __DURNAVEL_OS_VERSION__?: unknown })
    .__DURNAVEL_OS_VERSION__;
  return typeof value === "string" ? value : undefined;
}

export function markPlatform(root: HTMLElement = document.documentElement) {
  const os = detectOs(navigator.userAgent);
  root.dataset.os = os;
  root.dataset.effects = effectsFor(os, osVersion());
}

// The page only ever talks to a service that the shell's HTTP facility admits; any other is a broken build.
export function checkServiceBase(): boolean {
  if (isAdmittedBase(SERVICE_BASE)) return true;
  uiLog(
    "error",
    `service address not admitted by the HTTP facility: ${SERVICE_BASE}`,
  );
  return false;
}
