// Where the companies folder is: the place the engine works at, as the sync overview tells it. The page
// keeps no copy of its own to compare with, so that a move ended where the page did not see it end (at the
// next start) leaves no screen naming the old place.
import type { SyncOverview } from "../../../sync/overview";
import { texts } from "../../../text/texts";

// The engine's place for the set-up's folder; null while the overview does not say (before the first
// refresh, or while the engine cannot be read).
export function placeOf(
  overview: SyncOverview | null,
  folderId: string,
): string | null {
  if (!overview || overview.folderId !== folderId) return null;
  const path = overview.folderPath;
  return typeof path === "string" && path !== "" ? path : null;
}

// The same place, with or without trailing slashes.
export function samePlace(a: string, b: string): boolean {
  const bare = (path: string) => path.replace(/\/+$/, "") || "/";
  return bare(a) === bare(b);
}

// Whether a place chosen in the picker starts a change: a place, while the folder's own is known, and
// another one than that.
export function startsMove(
  chosen: unknown,
  place: string | null,
): chosen is string {
  return (
    typeof chosen === "string" &&
    chosen !== "" &&
    place !== null &&
    !samePlace(chosen, place)
  );
}

// A row's text for the place: the place, or that it is being read.
export function placeText(place: string | null): string {
  return place ?? texts.common.loading;
}
