import { useCallback, useLayoutEffect, useRef, useState } from "react";
import { flushSync } from "react-dom";
import { getSyncStatus, SessionExpiredError } from "../../../service";
import type { PathSyncInfo } from "../../../service/records";
import type { FolderEntry } from "../../../status/folderEntry";
import { listFolder } from "../../../status/folderListing";
import { sameData } from "../refresh/sameData";
import { useNewest } from "../refresh/useNewest";
import { statusRequestPaths } from "./folderModel";

// Set when a listing's rows arrive (its first screen, then the whole), so that the time to the first frame
// showing them can be measured.
export const LISTED_MARK = "folder-listed";

export interface Listing {
  path: string;
  // The last listing, or null before the folder's first answer.
  entries: FolderEntry[] | null;
  // False while `entries` are only the first screen of a listing still being read.
  whole: boolean;
  statuses: ReadonlyMap<string, PathSyncInfo>;
  failed: boolean;
  // When a listing first showed a file, for the files that appeared after the folder's first listing.
  firstSeen: ReadonlyMap<string, number>;
  // When any of the above last changed.
  changedAt: number;
}

const NO_STATUSES: ReadonlyMap<string, PathSyncInfo> = new Map();
const NO_TIMES: ReadonlyMap<string, number> = new Map();
const fresh = (path: string): Listing => ({
  path,
  entries: null,
  whole: false,
  statuses: NO_STATUSES,
  failed: false,
  firstSeen: NO_TIMES,
  changedAt: 0,
});

type Change = Partial<
  Pick<Listing, "entries" | "whole" | "statuses" | "failed" | "firstSeen">
>;

// The folder's listing and its files' service records, and the reload that asks for both. An answer that
// holds what is shown already sets nothing, so nothing is drawn again; answers asked for another folder
// than the one now shown are dropped, and so is an answer older than one already shown (a poll and an
// event's reload overlap).
export function useFolderListing(path: string, onSessionExpired: () => void) {
  const [listing, setListing] = useState(() => fresh(path));
  const shown = useRef(listing);
  const shownPath = useRef(path);
  // The paths of the folder's previous listing; null before its first.
  const previous = useRef<Set<string> | null>(null);
  const newestList = useNewest();
  const newestStatuses = useNewest();

  useLayoutEffect(() => {
    if (shownPath.current === path) return;
    shownPath.current = path;
    previous.current = null;
    shown.current = fresh(path);
  }, [path]);

  const apply = useCallback((asked: string, change: Change, at: number) => {
    const current = shown.current;
    if (current.path !== asked) return;
    const keys = Object.keys(change) as (keyof Change)[];
    if (keys.every((key) => sameData(current[key], change[key]))) return;
    shown.current = { ...current, ...change, changedAt: at };
    setListing(shown.current);
  }, []);

  const reload = useCallback(async () => {
    const asked = path;
    const ticket = newestList.ask();
    // A folder not shown yet shows its first screen of rows as soon as they are in; one already shown keeps
    // its rows until the whole new listing is in.
    const showFirstRows = (first: FolderEntry[]) => {
      if (shownPath.current !== asked || shown.current.entries !== null) return;
      performance.mark(LISTED_MARK);
      flushSync(() =>
        apply(
          asked,
          { entries: first, whole: false, failed: false },
          Date.now(),
        ),
      );
    };
    // The whole listing shown: a folder that still holds the same answers it back, and nothing is read.
    const current = shown.current;
    const held =
      current.path === asked && current.whole && !current.failed
        ? (current.entries ?? undefined)
        : undefined;
    let list: FolderEntry[];
    try {
      list = await listFolder(asked, showFirstRows, held);
    } catch {
      if (newestList.take(ticket)) apply(asked, { failed: true }, Date.now());
      return;
    }
    if (shownPath.current !== asked || !newestList.take(ticket)) return;
    // Unless another listing was shown meanwhile, the same one is shown still: nothing to work out again.
    if (list !== held || shown.current.entries !== held) {
      performance.mark(LISTED_MARK);
      const now = Date.now();
      let firstSeen = shown.current.firstSeen;
      const before = previous.current;
      if (before) {
        const appeared = list.filter((e) => !e.isDir && !before.has(e.path));
        if (appeared.length > 0)
          firstSeen = new Map([
            ...firstSeen,
            ...appeared.map((e) => [e.path, now] as const),
          ]);
      }
      previous.current = new Set(list.map((e) => e.path));
      // Drawn in this task: left to the scheduler, the rows wait behind whatever else is queued and may
      // miss the next frame.
      flushSync(() =>
        apply(
          asked,
          { entries: list, whole: true, failed: false, firstSeen },
          now,
        ),
      );
    }
    const statusTicket = newestStatuses.ask();
    getSyncStatus(statusRequestPaths(list)).then(
      (answer) =>
        newestStatuses.take(statusTicket) &&
        apply(asked, { statuses: answer }, Date.now()),
      (failure) => {
        if (failure instanceof SessionExpiredError) onSessionExpired();
      },
    );
  }, [path, apply, newestList, newestStatuses, onSessionExpired]);

  return { listing: listing.path === path ? listing : fresh(path), reload };
}
