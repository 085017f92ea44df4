import { useEffect, useRef, useState } from "react";
import type { SetupConfig } from "../../../config/setupConfig";
import { saveSetupConfig } from "../../../config/setupConfig";
import { Button } from "../../../components/Button";
import { renameDevice, SessionExpiredError } from "../../../service";
import { failureMessage } from "../../../service/failureMessage";
import { invoke } from "../../../shell/bridge";
import { texts } from "../../../text/texts";
import { SettingsRow } from "./SettingsParts";

export function DeviceNameEditor({
  config,
  onConfigChange,
  onSessionExpired,
}: {
  config: SetupConfig;
  onConfigChange: (config: SetupConfig) => void;
  onSessionExpired: () => void;
}) {
  const [editing, setEditing] = useState(false);
  const [name, setName] = useState(config.deviceName ?? "");
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState("");
  const field = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (editing) field.current?.focus();
  }, [editing]);

  const save = async () => {
    const next = name.trim();
    if (next === "" || next === config.deviceName) {
      setEditing(false);
      return;
    }
    setSaving(true);
    setError("");
    try {
      const id = await invoke<string>("st_my_id");
      await renameDevice(id, next);
      await invoke("st_set_device_name", { name: next });
      const updated = { ...config, deviceName: next };
      saveSetupConfig(updated);
      onConfigChange(updated);
      setEditing(false);
    } catch (failure) {
      if (failure instanceof SessionExpiredError) onSessionExpired();
      else setError(failureMessage(failure));
    } finally {
      setSaving(false);
    }
  };

  if (!editing)
    return (
      <SettingsRow
        label={texts.settings.deviceName}
        value={config.deviceName}
        control={
          <Button
            variant="secondary"
            size="sm"
            onClick={() => {
              setName(config.deviceName ?? "");
              setError("");
              setEditing(true);
            }}
          >
            {texts.settings.deviceNameEdit}
          </Button>
        }
      />
    );
  return (
    <div className="settings-editor">
      <label className="settings-row-label" htmlFor="device-name">
        {texts.settings.deviceName}
      </label>
      <p className="settings-help">{texts.settings.deviceNameHelp}</p>
      <input
        id="device-name"
        ref={field}
        className="settings-input"
        value={name}
        disabled={saving}
        onChange={(e) => setName(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "Enter") void save();
          else if (e.key === "Escape") setEditing(false);
        }}
      />
      {error && <p className="settings-error">{error}</p>}
      <div className="settings-editor-actions">
        <Button variant="secondary" size="sm" onClick={() => setEditing(false)}>
          {texts.common.cancel}
        </Button>
        <Button
          size="sm"
          loading={saving}
          disabled={name.trim() === ""}
          onClick={() => void save()}
        >
          {texts.common.save}
        </Button>
      </div>
    </div>
  );
}
