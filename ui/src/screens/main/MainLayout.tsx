// The main screen: the sidebar, one view, and every flow that needs a dialog or touches more than one view.
import { useCallback, useReducer, useRef, useState } from "react";
import { uiLog } from "../../shell/native";
import { failureText } from "../../shell/failureText";
import type { SetupConfig } from "../../config/setupConfig";
import { ConfirmDialog } from "../../components/ConfirmDialog";
import {
  excludePending,
  pausePending,
  reportMoves,
  SessionExpiredError,
} from "../../service";
import { failureMessage } from "../../service/failureMessage";
import type { PlannedMove, WaitingBatch } from "../../service/records";
import { invoke } from "../../shell/bridge";
import { holdMarks } from "../../status/marks";
import { formatTemplate, plural } from "../../text/format";
import { texts } from "../../text/texts";
import {
  dialogReducer,
  noDialog,
  sendingWorkspace,
  type OpenDialog,
} from "./mainDialog";
import { readStoredView, writeStoredView, type MainView } from "./mainView";
import { MessageLine } from "./MessageLine";
import { remainingMoves } from "./moveFailure";
import { folderOf, MoveDialog } from "./MoveDialog";
import {
  NotifyClientDialog,
  type NotifyTarget,
} from "./batches/NotifyClientDialog";
import { ActivityView } from "./views/ActivityView";
import { FolderView } from "./views/FolderView";
import { SettingsView } from "./views/SettingsView";
import { useCheckAgainOnShow } from "./refresh/useCheckAgainOnShow";
import { useSyncOverviewPart } from "./refresh/useSyncOverview";
import { useUpdateReady } from "./refresh/useUpdateReady";
import { useWindowVisible } from "./refresh/useWindowVisible";
import { sendNowText } from "./batches/sendNowText";
import { batchLeft } from "./batches/sentBatches";
import { documentCount } from "./batches/conflictCopies";
import { sendWithoutCopies } from "./batches/sendWithoutCopies";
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
import type { Reload } from "./viewProps";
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

function lastSegment(path: string): string {
  return path.slice(path.lastIndexOf("/") + 1);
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

  const [dialog, dispatch] = useReducer(dialogReducer, noDialog);
  useFocusTrap(dialog.kind !== "none");
  const open = useCallback(
    (opened: OpenDialog, reload: Reload) =>
      dispatch({ type: "open", dialog: opened, reload }),
    [],
  );
  const dismiss = useCallback(() => dispatch({ type: "dismiss" }), []);

  const openNotify = useCallback(
    (target: NotifyTarget, reload: Reload) =>
      open({ kind: "notify", target }, reload),
    [open],
  );

  const openSendNow = useCallback(
    (batch: WaitingBatch, reload: Reload) =>
      open({ kind: "sendNow", batch }, reload),
    [open],
  );

  const confirmSendNow = async () => {
    if (dialog.kind !== "sendNow" || dialog.busy) return;
    const { batch, reload } = dialog;
    dispatch({ type: "start", kind: "sendNow" });
    const release = holdMarks(batch.files.map((f) => f.fileId));
    let expired = false;
    try {
      const answer = await sendWithoutCopies(batch.workspaceId);
      // Once the service has sent the batch, or dropped it, no card offers to send it again.
      if (batchLeft(answer)) batchSent(batch);
      show(sendNowText(answer));
    } catch (failure) {
      if (failure instanceof SessionExpiredError) expired = true;
      else {
        uiLog("warn", `send now: ${failureText(failure)}`);
        show(texts.notify.sendNowFailed);
      }
    }
    // The marks are released first, also when the session has gone.
    release();
    if (expired) return endSession();
    dispatch({ type: "finish", kind: "sendNow" });
    reload();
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
      if (paths.length > 0) open({ kind: "delete", paths }, reload);
    },
    [open],
  );

  const confirmDelete = async () => {
    if (dialog.kind !== "delete" || dialog.busy) return;
    const { paths, reload } = dialog;
    dispatch({ type: "start", kind: "delete" });
    try {
      const count = await invoke<number>("delete_synced_files", { paths });
      show(plural(count, texts.delete.doneOne, texts.delete.doneMany));
    } catch (failure) {
      show(failureMessage(failure, { ownWords: ["command"] }));
    }
    dispatch({ type: "finish", kind: "delete" });
    reload();
  };

  const openMove = useCallback(
    ({ paths }: { paths: string[] }, reload: Reload) => {
      if (paths.length > 0) open({ kind: "move", paths }, reload);
    },
    [open],
  );

  const move = async (into: string) => {
    if (dialog.kind !== "move" || dialog.busy) return;
    const { paths, reload } = dialog;
    dispatch({ type: "start", kind: "move" });
    try {
      const plan = await invoke<PlannedMove[]>("plan_moves", { paths, into });
      if (plan.length === 0) {
        show(
          plural(paths.length, texts.move.sameFolderOne, texts.move.sameFolder),
        );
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
          moved = await invoke<number>("execute_moves", { plan });
        } catch (failure) {
          const left = remainingMoves(plan, failure);
          uiLog(
            "warn",
            `move stopped: ${String(failure)}; possibly not moved: ${left
              .map((m) => `${m.from} -> ${m.to}`)
              .join(", ")}`,
          );
          throw failure;
        }
        show(plural(moved, texts.move.doneOne, texts.move.doneMany));
      }
      dispatch({ type: "finish", kind: "move" });
      reload();
    } catch (failure) {
      if (failure instanceof SessionExpiredError) endSession();
      else
        show(
          failureMessage(failure, {
            ownWords: ["command"],
            fallback: texts.move.failed,
          }),
        );
    } finally {
      dispatch({ type: "stop", kind: "move" });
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
    sendingWorkspace: sendingWorkspace(dialog),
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

  const notifyTarget = dialog.kind === "notify" ? dialog.target : null;
  // What the client will be mailed: the card's documents, never the engine's conflict copies.
  const sendCount = dialog.kind === "sendNow" ? documentCount(dialog.batch) : 0;
  const deleteTarget = dialog.kind === "delete" ? dialog.paths : null;
  const moveTarget = dialog.kind === "move" ? dialog.paths : null;
  const busy = dialog.kind !== "none" && dialog.busy;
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

      <NotifyClientDialog
        target={notifyTarget}
        onClose={dismiss}
        onDone={(text) => {
          if (dialog.kind !== "notify") return;
          dispatch({ type: "finish", kind: "notify" });
          show(text);
          dialog.reload();
        }}
        onSessionExpired={endSession}
      />
      <ConfirmDialog
        open={dialog.kind === "sendNow"}
        onClose={dismiss}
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
        loading={dialog.kind === "sendNow" && busy}
      />
      <ConfirmDialog
        open={deleteTarget !== null}
        onClose={dismiss}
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
        description={
          deleteTarget?.length === 1 ? texts.delete.bodyOne : texts.delete.body
        }
        confirmLabel={texts.delete.confirm}
        cancelLabel={texts.common.cancel}
        variant="danger"
        loading={deleteTarget !== null && busy}
      />
      <MoveDialog
        paths={moveTarget}
        startAt={moveTarget ? folderOf(moveTarget[0]) : "/"}
        rootLabel={config.folderLabel}
        busy={moveTarget !== null && busy}
        onClose={dismiss}
        onMove={(into) => void move(into)}
      />
    </div>
  );
}
