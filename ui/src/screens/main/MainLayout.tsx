// The main screen: the sidebar, one view, and every flow that needs a dialog or touches more than one view.
import { useCallback, useRef, useState } from "react";
import { uiLog } from "../../app/native";
import type { SetupConfig } from "../../app/setupConfig";
import { ConfirmDialog } from "../../components/ConfirmDialog";
import {
  excludePending,
  pausePending,
  reportMoves,
  sendPendingNow,
  SessionExpiredError,
} from "../../service";
import type { PlannedMove, WaitingBatch } from "../../service/records";
import { invoke, invokeWithKind } from "../../shell/bridge";
import { invokeRejection } from "../../shell/commandFailure";
import { holdMarks } from "../../status/marks";
import { formatTemplate, plural } from "../../text/format";
import { texts } from "../../text/texts";
import { readStoredView, writeStoredView, type MainView } from "./mainView";
import { MessageLine } from "./MessageLine";
import { remainingMoves } from "./moveFailure";
import { folderOf, MoveDialog } from "./MoveDialog";
import { NotifyClientDialog, type NotifyTarget } from "./NotifyClientDialog";
import { ActivityView } from "./views/ActivityView";
import { FolderView } from "./views/FolderView";
import { SettingsView } from "./views/SettingsView";
import { useSyncOverviewPart } from "./refresh/useSyncOverview";
import { useUpdateReady } from "./refresh/useUpdateReady";
import { useWindowVisible } from "./refresh/useWindowVisible";
import { sendNowText } from "./sendNowText";
import { Sidebar } from "./Sidebar";
import { UpdateBanner } from "./UpdateBanner";
import {
  useClientFolders,
  useClientMail,
  useWaitingBatches,
} from "./useMainData";
import { useFocusTrap } from "./useFocusTrap";
import { useMessageLine } from "./useMessageLine";
import { ViewErrorBoundary } from "./ViewErrorBoundary";
import type { Reload } from "./viewProps";
import "./main.css";

export interface MainLayoutProps {
  config: SetupConfig;
  onConfigChange: (config: SetupConfig) => void;
  onLoggedOut: () => void;
  onSessionExpired: () => void;
  onReconfigure: () => void;
}

const nothing = () => {};

function lastSegment(path: string): string {
  return path.slice(path.lastIndexOf("/") + 1);
}

export function MainLayout({
  config,
  onConfigChange,
  onLoggedOut,
  onSessionExpired,
  onReconfigure,
}: MainLayoutProps) {
  const [view, setView] = useState<MainView>(readStoredView);
  const [arrivals, setArrivals] = useState(0);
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
  const updateReady = useUpdateReady();
  const [message, show] = useMessageLine();
  const clients = useClientFolders(visible);
  const clientMail = useClientMail(visible, endSession);
  const [waiting, reloadWaiting] = useWaitingBatches(
    visible,
    arrivals,
    endSession,
  );

  const callerReload = useRef<Reload>(nothing);
  const [notifyTarget, setNotifyTarget] = useState<NotifyTarget | null>(null);
  const [sendNowBatch, setSendNowBatch] = useState<WaitingBatch | null>(null);
  const [sendingNow, setSendingNow] = useState(false);
  const [sendingWorkspace, setSendingWorkspace] = useState<string | null>(null);
  const [deleteTarget, setDeleteTarget] = useState<string[] | null>(null);
  const [deleting, setDeleting] = useState(false);
  const [moveTarget, setMoveTarget] = useState<string[] | null>(null);
  const [moving, setMoving] = useState(false);

  useFocusTrap(
    notifyTarget !== null ||
      sendNowBatch !== null ||
      deleteTarget !== null ||
      moveTarget !== null,
  );

  const openNotify = useCallback((target: NotifyTarget, reload: Reload) => {
    callerReload.current = reload;
    setNotifyTarget(target);
  }, []);

  const openSendNow = useCallback((batch: WaitingBatch, reload: Reload) => {
    callerReload.current = reload;
    setSendNowBatch(batch);
  }, []);

  const confirmSendNow = async () => {
    const batch = sendNowBatch;
    if (!batch || sendingNow) return;
    setSendingNow(true);
    setSendingWorkspace(batch.workspaceId);
    const release = holdMarks(batch.files.map((f) => f.fileId));
    let expired = false;
    try {
      show(sendNowText(await sendPendingNow(batch.workspaceId)));
    } catch (failure) {
      if (failure instanceof SessionExpiredError) expired = true;
      else show(texts.notify.sendNowFailed);
    }
    // The marks are released first, also when the session has gone.
    release();
    if (expired) return endSession();
    setSendingWorkspace(null);
    setSendingNow(false);
    setSendNowBatch(null);
    callerReload.current();
    void reloadWaiting();
  };

  const exclude = useCallback(
    async (batch: WaitingBatch, fileId: string) => {
      try {
        await excludePending(batch.workspaceId, [fileId]);
        show(texts.waiting.excluded);
      } catch (failure) {
        if (failure instanceof SessionExpiredError) return endSession();
        show(texts.waiting.excludeFailed);
      }
      void reloadWaiting();
    },
    [endSession, reloadWaiting, show],
  );

  const pause = useCallback(
    async (batch: WaitingBatch) => {
      try {
        await pausePending(batch.workspaceId);
      } catch (failure) {
        if (failure instanceof SessionExpiredError) return endSession();
        show(texts.waiting.pauseFailed);
      }
      void reloadWaiting();
    },
    [endSession, reloadWaiting, show],
  );

  const openDelete = useCallback(
    ({ paths }: { paths: string[] }, reload: Reload) => {
      if (paths.length === 0) return;
      callerReload.current = reload;
      setDeleteTarget(paths);
    },
    [],
  );

  const confirmDelete = async () => {
    if (!deleteTarget || deleting) return;
    setDeleting(true);
    try {
      const count = await invoke<number>("delete_synced_files", {
        paths: deleteTarget,
      });
      show(plural(count, texts.delete.doneOne, texts.delete.doneMany));
    } catch (failure) {
      show(typeof failure === "string" ? failure : texts.common.error);
    }
    setDeleting(false);
    setDeleteTarget(null);
    callerReload.current();
  };

  const openMove = useCallback(
    ({ paths }: { paths: string[] }, reload: Reload) => {
      if (paths.length === 0) return;
      callerReload.current = reload;
      setMoveTarget(paths);
    },
    [],
  );

  const move = async (into: string) => {
    const paths = moveTarget;
    if (!paths || moving) return;
    setMoving(true);
    try {
      const plan = await invoke<PlannedMove[]>("plan_moves", { paths, into });
      if (plan.length === 0) {
        show(texts.move.sameFolder);
      } else {
        // The service hears of the moves before any file moves. Any failure of the report, a transport
        // failure text included, is the service's: it must not read as a native command's text.
        await reportMoves(plan).catch((failure: unknown) => {
          throw failure instanceof SessionExpiredError
            ? failure
            : new Error("report refused");
        });
        let moved: number;
        try {
          moved = await invokeWithKind<number>("execute_moves", { plan });
        } catch (failure) {
          const left = remainingMoves(plan, failure);
          const text = invokeRejection(failure);
          uiLog(
            "warn",
            `move stopped: ${String(text)}; possibly not moved: ${left
              .map((m) => `${m.from} -> ${m.to}`)
              .join(", ")}`,
          );
          throw text;
        }
        show(plural(moved, texts.move.doneOne, texts.move.doneMany));
      }
      setMoveTarget(null);
      callerReload.current();
    } catch (failure) {
      if (failure instanceof SessionExpiredError) endSession();
      else show(typeof failure === "string" ? failure : texts.move.failed);
    } finally {
      setMoving(false);
    }
  };

  const onFolderNavigate = useCallback(
    (path: string) => navigate({ kind: "folder", path }),
    [navigate],
  );

  const shared = {
    visible,
    clientMailEnabled: clientMail,
    onSessionExpired: endSession,
    onNotify: openNotify,
    waiting,
    sendingWorkspace,
    onSendNow: openSendNow,
    onPause: pause,
    onExclude: exclude,
    onDelete: openDelete,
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
          onMove={openMove}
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

  const sendCount = sendNowBatch?.files.length ?? 0;
  return (
    <div className="main-layout">
      <Sidebar view={view} onNavigate={navigate} clients={clients} />
      <main className="main-area">
        {updateReady && <UpdateBanner />}
        <div className="main-view">
          <ViewErrorBoundary key={JSON.stringify(view)}>
            {shown}
          </ViewErrorBoundary>
        </div>
        <MessageLine message={message} />
      </main>

      <NotifyClientDialog
        target={notifyTarget}
        onClose={() => setNotifyTarget(null)}
        onDone={(text) => {
          setNotifyTarget(null);
          show(text);
          callerReload.current();
        }}
        onSessionExpired={endSession}
      />
      <ConfirmDialog
        open={sendNowBatch !== null}
        onClose={() => {
          if (!sendingNow) setSendNowBatch(null);
        }}
        onConfirm={() => void confirmSendNow()}
        title={texts.notify.sendNowTitle}
        description={plural(
          sendCount,
          texts.notify.sendNowBodyOne,
          texts.notify.sendNowBodyMany,
        )}
        confirmLabel={texts.file.sendNow}
        cancelLabel={texts.common.cancel}
        variant="primary"
        loading={sendingNow}
      />
      <ConfirmDialog
        open={deleteTarget !== null}
        onClose={() => {
          if (!deleting) setDeleteTarget(null);
        }}
        onConfirm={() => void confirmDelete()}
        title={
          deleteTarget?.length === 1
            ? formatTemplate(texts.delete.titleOne, {
                name: lastSegment(deleteTarget[0]),
              })
            : formatTemplate(texts.delete.titleMany, {
                n: deleteTarget?.length ?? 0,
              })
        }
        description={texts.delete.body}
        confirmLabel={texts.delete.confirm}
        cancelLabel={texts.common.cancel}
        variant="danger"
        loading={deleting}
      />
      <MoveDialog
        paths={moveTarget}
        startAt={moveTarget ? folderOf(moveTarget[0]) : "/"}
        rootLabel={config.folderLabel}
        busy={moving}
        onClose={() => {
          if (!moving) setMoveTarget(null);
        }}
        onMove={(into) => void move(into)}
      />
    </div>
  );
}
