import { useState } from "react";
import { useSyncOverviewPart } from "../refresh/useSyncOverview";
import { placeOf } from "./folderPlace";

// The folder's place for the screens that show or compare it. While the overview does not say (the engine
// being started again), the last place it said stands.
export function useFolderPlace(folderId: string): string | null {
  const told = useSyncOverviewPart((o) => placeOf(o, folderId));
  const [known, setKnown] = useState(told);
  if (told !== null && told !== known) setKnown(told);
  return told ?? known;
}
