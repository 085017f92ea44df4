// Plain stand-ins for the three views, driven through the props the real views take. They list what the
// main screen knows and offer its flows, so that every flow can be reached from the keyboard meanwhile.
import { useCallback, useEffect, useState } from "react";
import { Button } from "../../components/Button";
import { ViewHeader } from "../../components/ViewHeader";
import { getSyncStatus, SessionExpiredError } from "../../service";
import type { PathSyncInfo } from "../../service/records";
import { invoke } from "../../shell/bridge";
import type { FolderEntry } from "../../status/folderEntry";
import { texts } from "../../text/texts";
import type {
  ActivityViewProps,
  FolderViewProps,
  SettingsViewProps,
} from "./viewProps";

function WaitingList({
  waiting,
  sendingWorkspace,
  onSendNow,
  onPause,
  onExclude,
  onDelete,
  reload,
}: Pick<
  ActivityViewProps,
  | "waiting"
  | "sendingWorkspace"
  | "onSendNow"
  | "onPause"
  | "onExclude"
  | "onDelete"
> & { reload: () => void }) {
  return (
    <>
      {waiting.map((batch) => (
        <section key={batch.workspaceId} className="placeholder-batch">
          <h3 className="placeholder-batch-title">{texts.waiting.title}</h3>
          <ul className="placeholder-list">
            {batch.files.map((file) => (
              <li key={file.fileId}>
                <span className="ellipsis">{file.path}</span>
                <Button
                  variant="ghost"
                  size="sm"
                  onClick={() => onExclude(batch, file.fileId)}
                >
                  {texts.file.exclude}
                </Button>
                <Button
                  variant="ghost"
                  size="sm"
                  onClick={() => onDelete({ paths: [file.path] }, reload)}
                >
                  {texts.file.delete}
                </Button>
              </li>
            ))}
          </ul>
          <div className="placeholder-actions">
            <Button
              variant="secondary"
              size="sm"
              onClick={() => onPause(batch)}
            >
              {texts.waiting.pause}
            </Button>
            <Button
              size="sm"
              loading={sendingWorkspace === batch.workspaceId}
              onClick={() => onSendNow(batch, reload)}
            >
              {texts.file.sendNow}
            </Button>
          </div>
        </section>
      ))}
    </>
  );
}

export function ActivityView(props: ActivityViewProps) {
  return (
    <div className="placeholder-view" data-view="recents">
      <ViewHeader title={texts.recents.title} />
      <div className="placeholder-body">
        <WaitingList {...props} reload={() => {}} />
      </div>
    </div>
  );
}

export function FolderView(props: FolderViewProps) {
  const {
    path,
    visible,
    onSessionExpired,
    onNavigate,
    onMove,
    onDelete,
    onNotify,
    onArrivals,
  } = props;
  const [entries, setEntries] = useState<FolderEntry[] | null>(null);
  const [infos, setInfos] = useState<Map<string, PathSyncInfo>>(new Map());
  const [failed, setFailed] = useState(false);

  const load = useCallback(async () => {
    try {
      const list = await invoke<FolderEntry[]>("list_folder", { path });
      setEntries(list);
      setFailed(false);
      const files = list
        .filter((e) => !e.isDir && !e.incoming)
        .map((e) => e.path);
      setInfos(
        await getSyncStatus(files).catch((failure: unknown) => {
          if (failure instanceof SessionExpiredError) onSessionExpired();
          return new Map<string, PathSyncInfo>();
        }),
      );
    } catch {
      setFailed(true);
    }
  }, [path, onSessionExpired]);

  useEffect(() => {
    setEntries(null);
    if (visible) void load();
  }, [load, visible]);
  useEffect(() => onArrivals(0), [onArrivals]);

  const segments = path.split("/").filter((s) => s !== "");
  const reload = () => void load();
  return (
    <div className="placeholder-view" data-view="folder">
      <ViewHeader title={segments[segments.length - 1] ?? props.rootLabel} />
      <div className="placeholder-body">
        {segments.length > 0 && (
          <Button
            variant="ghost"
            size="sm"
            onClick={() => onNavigate("/" + segments.slice(0, -1).join("/"))}
          >
            {texts.common.back}
          </Button>
        )}
        {failed && <p className="placeholder-note">{texts.folder.loadError}</p>}
        {entries !== null && entries.length === 0 && (
          <p className="placeholder-note">{texts.folder.empty}</p>
        )}
        <ul className="placeholder-list">
          {entries?.map((entry) => {
            const info = infos.get(entry.path);
            return (
              <li key={entry.path} data-path={entry.path}>
                {entry.isDir ? (
                  <Button
                    variant="ghost"
                    size="sm"
                    onClick={() => onNavigate(entry.path)}
                  >
                    {entry.name}
                  </Button>
                ) : (
                  <>
                    <span className="ellipsis">{entry.name}</span>
                    {info?.workspaceId && info.fileId && (
                      <Button
                        variant="ghost"
                        size="sm"
                        onClick={() =>
                          onNotify(
                            {
                              workspaceId: info.workspaceId!,
                              fileId: info.fileId,
                              fileName: entry.name,
                            },
                            reload,
                          )
                        }
                      >
                        {texts.file.notifyAgain}
                      </Button>
                    )}
                    <Button
                      variant="ghost"
                      size="sm"
                      onClick={() => onMove({ paths: [entry.path] }, reload)}
                    >
                      {texts.selection.move}
                    </Button>
                    <Button
                      variant="ghost"
                      size="sm"
                      onClick={() => onDelete({ paths: [entry.path] }, reload)}
                    >
                      {texts.file.delete}
                    </Button>
                  </>
                )}
              </li>
            );
          })}
        </ul>
        <WaitingList {...props} reload={reload} />
      </div>
    </div>
  );
}

export function SettingsView({ config, overview }: SettingsViewProps) {
  return (
    <div className="placeholder-view" data-view="settings">
      <ViewHeader title={texts.settings.title} />
      <dl className="placeholder-body placeholder-facts">
        <dt>{texts.settings.location}</dt>
        <dd>{overview?.folderPath ?? config.path}</dd>
        <dt>{texts.settings.deviceName}</dt>
        <dd>{config.deviceName}</dd>
      </dl>
    </div>
  );
}
