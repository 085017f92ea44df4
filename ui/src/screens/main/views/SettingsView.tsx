import "./views.css";
import { useEffect, useRef, useState } from "react";
import { clearSetupConfig } from "../../../config/setupConfig";
import { Button } from "../../../components/Button";
import { ConfirmDialog } from "../../../components/ConfirmDialog";
import { FolderIcon } from "../../../components/icons";
import { Switch } from "../../../components/Switch";
import { ViewHeader } from "../../../components/ViewHeader";
import { logout } from "../../../service";
import { failureMessage } from "../../../service/failureMessage";
import { getVersion } from "../../../shell/app";
import * as autostart from "../../../shell/autostart";
import { invoke } from "../../../shell/bridge";
import { exit } from "../../../shell/process";
import { texts } from "../../../text/texts";
import { placeText } from "../location/folderPlace";
import { useFolderPlace } from "../location/useFolderPlace";
import { useSyncOverview } from "../refresh/useSyncOverview";
import type { SettingsViewProps } from "../viewProps";
import { AdvancedSettings } from "./AdvancedSettings";
import { DeviceNameEditor } from "./DeviceNameEditor";
import { SettingsRow, SettingsSection } from "./SettingsParts";
import { ActionIcon } from "../rows/viewIcons";

type Dialog = "logout" | "reconfigure" | "quit" | null;

export function SettingsView(props: SettingsViewProps) {
  const { config, onError, onConfigChange } = props;
  const overview = useSyncOverview();
  // Where the engine works with the folder: the one place both rows name.
  const place = useFolderPlace(config.folderId);
  const [autoStart, setAutoStart] = useState<boolean | null>(null);
  const [version, setVersion] = useState("");
  const [note, setNote] = useState("");
  const [checking, setChecking] = useState(false);
  const [toggling, setToggling] = useState(false);
  const [dialog, setDialog] = useState<Dialog>(null);
  const [reconfiguring, setReconfiguring] = useState(false);
  const [advanced, setAdvanced] = useState(false);

  useEffect(() => {
    let alive = true;
    autostart.isEnabled().then((on) => alive && setAutoStart(on === true), () => {});
    getVersion().then((v) => alive && setVersion(String(v ?? "")), () => {});
    return () => {
      alive = false;
    };
  }, []);

  const paused = overview?.state === "paused";
  const toggleSync = async () => {
    setToggling(true);
    try {
      await invoke("sync_toggle_pause");
    } catch (failure) {
      onError(failureMessage(failure));
    } finally {
      setToggling(false);
    }
  };
  // A press while a change is under way is ignored: it would repeat the change the switch does not show yet.
  const flippingAutoStart = useRef(false);
  const flipAutoStart = async () => {
    if (autoStart === null || flippingAutoStart.current) return;
    flippingAutoStart.current = true;
    try {
      await (autoStart ? autostart.disable() : autostart.enable());
      setAutoStart(!autoStart);
    } catch (failure) {
      console.error(failure);
    } finally {
      flippingAutoStart.current = false;
    }
  };
  const checkUpdates = async () => {
    setChecking(true);
    setNote("");
    try {
      await invoke("update_now");
      setNote(texts.settings.upToDate);
    } catch {
      setNote(texts.common.error);
    } finally {
      setChecking(false);
    }
  };
  const reconfigure = async () => {
    setReconfiguring(true);
    try {
      // The folder stays in the engine, paused, with its index: set up again in the same place it resumes
      // with every file as it was, where a removed folder would announce each one to the office as changed.
      // Set up elsewhere, the engine's folder is replaced afresh.
      await invoke("st_set_folder_paused", {
        folderId: config.folderId,
        paused: true,
      }).catch(() => {});
      clearSetupConfig();
      props.onReconfigure();
    } finally {
      setReconfiguring(false);
    }
  };

  return (
    <div className="settings-view" data-view="settings">
      <ViewHeader title={texts.settings.title} />
      <div className="settings-scroll">
        <div className="settings-content">
          <SettingsSection title={texts.settings.folder}>
            <SettingsRow
              label={texts.settings.location}
              value={placeText(place)}
              control={
                <Button
                  variant="secondary"
                  size="sm"
                  icon={<FolderIcon size={16} />}
                  onClick={() => invoke("open_sync_folder", { path: null }).catch((f) => onError(failureMessage(f)))}
                >
                  {texts.nav.openFolder}
                </Button>
              }
            />
            <SettingsRow
              label={texts.settings.sync}
              value={paused ? texts.sync.pausedHint : ""}
              control={
                <Switch
                  checked={!paused}
                  disabled={toggling || !overview || overview.state === "notSetUp"}
                  aria-label={paused ? texts.sync.resume : texts.sync.pause}
                  onChange={() => void toggleSync()}
                />
              }
            />
          </SettingsSection>
          <SettingsSection title={texts.settings.device}>
            <DeviceNameEditor
              config={config}
              onConfigChange={onConfigChange}
              onSessionExpired={props.onSessionExpired}
            />
            <SettingsRow
              label={texts.settings.launchOnLogin}
              control={
                <Switch
                  checked={autoStart === true}
                  disabled={autoStart === null}
                  aria-label={texts.settings.launchOnLogin}
                  onChange={() => void flipAutoStart()}
                />
              }
            />
          </SettingsSection>
          <SettingsSection title={texts.settings.app}>
            <SettingsRow
              label={texts.settings.version}
              value={version}
              note={note}
              control={
                <Button variant="secondary" size="sm" loading={checking} onClick={() => void checkUpdates()}>
                  {texts.settings.checkUpdates}
                </Button>
              }
            />
          </SettingsSection>
          <SettingsSection title={texts.settings.account}>
            <SettingsRow
              label={texts.settings.logout}
              control={
                <Button variant="secondary" size="sm" onClick={() => setDialog("logout")}>
                  {texts.settings.logout}
                </Button>
              }
            />
            <SettingsRow
              label={texts.settings.reconfigure}
              control={
                <Button variant="secondary" size="sm" onClick={() => setDialog("reconfigure")}>
                  {texts.settings.reconfigureButton}
                </Button>
              }
            />
          </SettingsSection>
          <div className="settings-advanced-block">
            <button
              type="button"
              className={`disclosure${advanced ? " disclosure-open" : ""}`}
              aria-expanded={advanced}
              onClick={() => setAdvanced((a) => !a)}
            >
              <span className="disclosure-chevron">
                <ActionIcon name="chevron" size={16} />
              </span>
              {texts.settings.advanced}
            </button>
            {advanced && (
              <AdvancedSettings
                folderId={config.folderId}
                place={place}
                stoppedByIgnores={overview?.stopped === "ignores"}
                onError={onError}
                onLocationOutcome={props.onLocationOutcome}
              />
            )}
          </div>
          <div className="settings-quit">
            <Button variant="danger" onClick={() => setDialog("quit")}>
              {texts.status.quit}
            </Button>
          </div>
        </div>
      </div>
      <ConfirmDialog
        open={dialog === "logout"}
        onClose={() => setDialog(null)}
        onConfirm={() => void logout().catch(() => {}).then(props.onLoggedOut)}
        title={texts.settings.logoutConfirmTitle}
        description={texts.settings.logoutConfirmBody}
        confirmLabel={texts.settings.logout}
        cancelLabel={texts.common.cancel}
      />
      <ConfirmDialog
        open={dialog === "reconfigure"}
        onClose={() => setDialog(null)}
        onConfirm={() => void reconfigure()}
        title={texts.settings.reconfigureConfirmTitle}
        description={texts.settings.reconfigureConfirmBody}
        confirmLabel={texts.settings.reconfigureButton}
        cancelLabel={texts.common.cancel}
        loading={reconfiguring}
      />
      <ConfirmDialog
        open={dialog === "quit"}
        onClose={() => setDialog(null)}
        onConfirm={() => void exit(0)}
        title={texts.status.quitConfirmTitle}
        description={texts.status.quitConfirmBody}
        confirmLabel={texts.status.quit}
        cancelLabel={texts.common.cancel}
      />
    </div>
  );
}
