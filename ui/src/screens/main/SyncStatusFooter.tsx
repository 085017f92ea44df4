import { useState, type ReactNode } from "react";
import { failureText } from "../../shell/failureText";
import { uiLog } from "../../shell/native";
import { invoke } from "../../shell/bridge";
import type { SyncOverview } from "../../sync/overview";
import { texts } from "../../text/texts";
import {
  describeSyncState,
  syncHintChangesAt,
  type SyncIcon,
} from "./describeSyncState";
import { checkFolderAgain } from "./refresh/useCheckAgainOnShow";
import { useClockUntilChange } from "./refresh/useClockUntilChange";
import { useSyncOverview } from "./refresh/useSyncOverview";
import { TurningArrows } from "./TurningArrows";
import {
  CheckCircleIcon,
  ClockIcon,
  OfflineIcon,
  PauseCircleIcon,
  PauseIcon,
  PlayIcon,
  WarningIcon,
} from "./icons";

// The hint counts whole minutes: the clock is read again only when it would tell another minute, on a whole
// second as every clock of the page.
const CLOCK_MS = 1_000;

const ICONS: Record<SyncIcon, ReactNode> = {
  clock: <ClockIcon />,
  pauseCircle: <PauseCircleIcon />,
  spinner: <TurningArrows />,
  offline: <OfflineIcon />,
  warning: <WarningIcon />,
  checkCircle: <CheckCircleIcon />,
};

// The synchronisation state at the sidebar's foot, with pause and resume.
export function SyncStatusFooter({
  overview,
}: {
  overview: SyncOverview | null;
}) {
  const now = useClockUntilChange(
    (at) => syncHintChangesAt(overview, at),
    CLOCK_MS,
  );
  const [busy, setBusy] = useState(false);
  const [checking, setChecking] = useState(false);

  const { icon, tone, word, hint } = describeSyncState(overview, now);
  const state = overview?.state;
  const hasButton =
    overview !== null && state !== "notSetUp" && state !== "starting";
  const paused = state === "paused";
  const toggleLabel = paused ? texts.sync.resume : texts.sync.pause;

  const toggle = () => {
    if (busy) return;
    setBusy(true);
    // The new state shows when the overview event brings it; a failure goes to the page's log only.
    invoke("sync_toggle_pause")
      .catch((failure: unknown) =>
        uiLog("error", `unhandled: ${failureText(failure)}`),
      )
      .finally(() => setBusy(false));
  };

  const checkAgain = () => {
    if (checking) return;
    setChecking(true);
    void checkFolderAgain().finally(() => setChecking(false));
  };

  return (
    <footer className="sync-footer">
      <div className="sync-footer-status" role="status" aria-live="polite">
        <div
          className={`sync-footer-word tone-${tone}`}
          data-state={state ?? "none"}
        >
          {ICONS[icon]}
          <span className="sync-footer-text">{word}</span>
        </div>
        {hint && (
          <div className="sync-footer-line sync-footer-text">{hint}</div>
        )}
        {state === "problems" && overview?.stopped && (
          <button
            type="button"
            className="sync-footer-retry"
            disabled={checking}
            onClick={checkAgain}
          >
            {texts.sync.checkAgain}
          </button>
        )}
        {state === "syncing" && overview?.currentFile && (
          <div
            className="sync-footer-line ellipsis"
            title={overview.currentFile}
          >
            {overview.currentFile}
          </div>
        )}
      </div>
      {hasButton && (
        <button
          type="button"
          className="sync-footer-toggle"
          data-tooltip={toggleLabel}
          aria-label={toggleLabel}
          disabled={busy}
          onClick={toggle}
        >
          {paused ? <PlayIcon /> : <PauseIcon />}
        </button>
      )}
    </footer>
  );
}

// The footer as the sidebar shows it: the only part of the screen an overview with nothing new redraws.
export function LiveSyncStatusFooter() {
  return <SyncStatusFooter overview={useSyncOverview()} />;
}
