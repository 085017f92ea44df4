import { useCallback, useEffect, useState } from "react";
import { Button } from "../../../components/Button";
import { failureMessage } from "../../../service/failureMessage";
import { invoke } from "../../../shell/bridge";
import { texts } from "../../../text/texts";
import { placeText } from "../location/folderPlace";
import { LocationChange } from "../location/LocationChange";
import type { LocationOutcome } from "../location/moveNotice";
import { parseIgnoreText, refusedIgnoresText } from "./ignoreText";
import { SettingsRow } from "./SettingsParts";

type Ignores =
  | { state: "loading" }
  | { state: "failed"; error: string }
  | { state: "loaded" };

export function AdvancedSettings({
  folderId,
  place,
  onError,
  onLocationOutcome,
}: {
  folderId: string;
  // Where the engine works with the folder; null while it does not say.
  place: string | null;
  onError: (text: string) => void;
  onLocationOutcome: (outcome: LocationOutcome) => void;
}) {
  const [text, setText] = useState("");
  const [ignores, setIgnores] = useState<Ignores>({ state: "loading" });
  const [savingIgnores, setSavingIgnores] = useState(false);

  // A list that was never read is never written back: a failed read keeps the editor shut, with a retry.
  const loadIgnores = useCallback(() => {
    let current = true;
    setIgnores({ state: "loading" });
    invoke<string[]>("st_get_ignores", { folderId }).then(
      (patterns) => {
        if (!current) return;
        setText((Array.isArray(patterns) ? patterns : []).join("\n"));
        setIgnores({ state: "loaded" });
      },
      (failure) =>
        current &&
        setIgnores({ state: "failed", error: failureMessage(failure) }),
    );
    return () => {
      current = false;
    };
  }, [folderId]);
  useEffect(loadIgnores, [loadIgnores]);

  const saveIgnores = async () => {
    if (ignores.state !== "loaded") return;
    setSavingIgnores(true);
    try {
      await invoke("st_set_ignores", {
        folderId,
        patterns: parseIgnoreText(text),
      });
    } catch (failure) {
      // The engine refused the list and kept the one it had; its English words are not for the user.
      onError(
        failureMessage(failure, {
          byKind: { ignoresRefused: refusedIgnoresText },
        }),
      );
    } finally {
      setSavingIgnores(false);
    }
  };

  const loaded = ignores.state === "loaded";
  return (
    <div className="settings-card settings-advanced">
      <SettingsRow
        label={texts.status.changePath}
        value={placeText(place)}
        control={
          <LocationChange
            folderId={folderId}
            place={place}
            onError={onError}
            onOutcome={onLocationOutcome}
          />
        }
      />
      <div className="settings-editor">
        <label className="settings-row-label" htmlFor="ignores">
          {texts.status.ignoreRules}
        </label>
        <p className="settings-help">{texts.status.ignoreRulesHelp}</p>
        <textarea
          id="ignores"
          className="settings-input settings-textarea"
          rows={4}
          spellCheck={false}
          value={text}
          disabled={!loaded}
          onChange={(e) => setText(e.target.value)}
        />
        {ignores.state === "failed" && (
          <div className="settings-error-line">
            <p className="settings-error">{ignores.error}</p>
            <Button variant="secondary" size="sm" onClick={loadIgnores}>
              {texts.common.retry}
            </Button>
          </div>
        )}
        <div className="settings-editor-actions">
          <Button
            size="sm"
            disabled={!loaded}
            loading={savingIgnores}
            onClick={() => void saveIgnores()}
          >
            {texts.common.save}
          </Button>
        </div>
      </div>
      <div className="settings-panel-link">
        <button
          type="button"
          className="settings-link"
          onClick={() => void invoke("st_open_gui").catch(() => {})}
        >
          {texts.settings.openSyncthing}
        </button>
      </div>
    </div>
  );
}
