// Which view the main screen shows, kept across runs in local storage.

export type MainView =
  { kind: "recents" } | { kind: "folder"; path: string } | { kind: "settings" };

export const VIEW_KEY = "durnavel-sync.view";
const RECENTS: MainView = { kind: "recents" };

export function readStoredView(): MainView {
  try {
    const value: unknown = JSON.parse(localStorage.getItem(VIEW_KEY) ?? "null");
    if (typeof value !== "object" || value === null || Array.isArray(value))
      return RECENTS;
    const record = value as Record<string, unknown>;
    if (record.kind === "recents" || record.kind === "settings")
      return record as MainView;
    if (record.kind === "folder" && typeof record.path === "string")
      return record as MainView;
  } catch {
    // unreadable: the activity view
  }
  return RECENTS;
}

export function writeStoredView(view: MainView): void {
  try {
    localStorage.setItem(VIEW_KEY, JSON.stringify(view));
  } catch {
    // storage full or refused: the view still changes
  }
}
