// The main screen: the sidebar, one view, the banners, and the rooms whose actions open dialogs, placed and
// wired together.
import { useCallback, useReducer, useRef, useState } from "react";
import type { SetupConfig } from "../../config/setupConfig";
import { dialogReducer, noDialog } from "./mainDialog";
import { readStoredView, writeStoredView, type MainView } from "./mainView";
import { MessageLine } from "./MessageLine";
import { BatchDialogs } from "./batches/BatchDialogs";
import { useBatchActions } from "./batches/useBatchActions";
import { FileDialogs } from "./files/FileDialogs";
import { useFileActions } from "./files/useFileActions";
import { ActivityView } from "./views/ActivityView";
import { FolderView } from "./views/FolderView";
import { SettingsView } from "./views/SettingsView";
import { useCheckAgainOnShow } from "./refresh/useCheckAgainOnShow";
import { useSyncOverviewPart } from "./refresh/useSyncOverview";
import { useUpdateReady } from "./refresh/useUpdateReady";
import { useWindowVisible } from "./refresh/useWindowVisible";
import { Sidebar } from "./Sidebar";
import { FolderClosedBanner } from "./FolderClosedBanner";
import { MoveNotice } from "./location/MoveNotice";
import { useMoveNotice } from "./location/useMoveNotice";
import { UpdateBanner } from "./UpdateBanner";
import { useClientFolders, useClientMail } from "./useMainData";
import { useWaitingBatches } from "./batches/useWaitingBatches";
import { useFocusTrap } from "./useFocusTrap";
import { useMessageLine } from "./useMessageLine";
import { ViewErrorBoundary } from "./ViewErrorBoundary";
import "./main.css";

export interface MainLayoutProps {
  config: SetupConfig;
  onConfigChange: (config: SetupConfig) => void;
  onLoggedOut: () => void;
  onSessionExpired: () => void;
  onReconfigure: () => void;
  // The engine's start closed the companies folder to other accounts: said until the user dismisses it.
  folderClosed?: boolean;
  onFolderClosedSeen?: () => void;
  // The engine's start ended a move the last run did not live to end: said as a move's notice.
  moveEnded?: string;
  onMoveEndedSeen?: () => void;
}

export function MainLayout({
  config,
  onConfigChange,
  onLoggedOut,
  onSessionExpired,
  onReconfigure,
  folderClosed = false,
  onFolderClosedSeen = () => {},
  moveEnded = "",
  onMoveEndedSeen = () => {},
}: MainLayoutProps) {
  const [view, setView] = useState<MainView>(readStoredView);
  const [arrivals, setArrivals] = useState(0);
  // The closed-folder banner's button goes with the banner: the focus moves to the start of the view
  // first, so that it stays on the screen instead of falling to the page's body.
  const viewArea = useRef<HTMLDivElement>(null);
  const folderClosedSeen = () => {
    viewArea.current?.focus({ preventScroll: true });
    onFolderClosedSeen();
  };
  const navigate = useCallback((next: MainView) => {
    setView(next);
    if (next.kind !== "folder") setArrivals(0);
    writeStoredView(next);
  }, []);

  // Loaders keep their identity for the screen's life, so the root's callback is read through a ref.
  const rootExpired = useRef(onSessionExpired);
  rootExpired.current = onSessionExpired;
  const endSession = useCallback(() => rootExpired.current(), []);

  const visible = useWindowVisible();
  const syncPaused = useSyncOverviewPart((o) => o?.state === "paused");
  useCheckAgainOnShow(
    visible,
    useSyncOverviewPart((o) => o?.stopped != null),
  );
  const updateReady = useUpdateReady();
  const [message, show] = useMessageLine();
  const moveNotice = useMoveNotice(moveEnded, onMoveEndedSeen);
  const clients = useClientFolders(visible);
  const clientMail = useClientMail(visible, endSession);
  const [waiting, reloadWaiting, batchSent] = useWaitingBatches(
    visible,
    arrivals,
    endSession,
  );

  // One dialog at a time, whichever room opened it.
  const [dialog, dispatch] = useReducer(dialogReducer, noDialog);
  useFocusTrap(dialog.kind !== "none");
  const { dialogs: batchDialogs, ...batchActions } = useBatchActions({
    dialog,
    dispatch,
    reloadWaiting,
    batchSent,
    show,
    endSession,
  });
  const {
    dialogs: fileDialogs,
    onMove,
    onDelete,
  } = useFileActions({
    dialog,
    dispatch,
    show,
    endSession,
  });

  const onFolderNavigate = useCallback(
    (path: string) => navigate({ kind: "folder", path }),
    [navigate],
  );

  const shared = {
    visible,
    clientMailEnabled: clientMail,
    onSessionExpired: endSession,
    waiting,
    ...batchActions,
    onDelete,
  };

  let shown;
  switch (view.kind) {
    case "folder":
      shown = (
        <FolderView
          key={`folder:${view.path}`}
          {...shared}
          onMessage={show}
          path={view.path}
          syncPaused={syncPaused}
          rootLabel={config.folderLabel}
          onNavigate={onFolderNavigate}
          onMove={onMove}
          onArrivals={setArrivals}
        />
      );
      break;
    case "settings":
      shown = (
        <SettingsView
          key="settings"
          onSessionExpired={endSession}
          onError={show}
          onLocationOutcome={moveNotice.tell}
          config={config}
          onConfigChange={onConfigChange}
          onLoggedOut={onLoggedOut}
          onReconfigure={onReconfigure}
        />
      );
      break;
    default:
      shown = <ActivityView key="recents" {...shared} onError={show} />;
  }

  return (
    <div className="main-layout">
      <Sidebar view={view} onNavigate={navigate} clients={clients} />
      <main className="main-area">
        <MoveNotice
          text={moveNotice.text}
          onClose={() => moveNotice.tell({ kind: "closed" })}
        />
        {folderClosed && <FolderClosedBanner onSeen={folderClosedSeen} />}
        {updateReady && <UpdateBanner />}
        <div className="main-view" ref={viewArea} tabIndex={-1}>
          <ViewErrorBoundary key={JSON.stringify(view)}>
            {shown}
          </ViewErrorBoundary>
        </div>
        <MessageLine message={message} />
      </main>

      <BatchDialogs {...batchDialogs} />
      <FileDialogs {...fileDialogs} rootLabel={config.folderLabel} />
    </div>
  );
}
