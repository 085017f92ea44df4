import { useCallback, useEffect, useRef, useState } from "react";
import { Button } from "../../../components/Button";
import { failureMessage } from "../../../service/failureMessage";
import { invoke } from "../../../shell/bridge";
import { CommandFailure, failureKind } from "../../../shell/commandFailure";
import { texts } from "../../../text/texts";
import { placeText } from "../location/folderPlace";
import { LocationChange } from "../location/LocationChange";
import type { LocationOutcome } from "../location/moveNotice";
import { useNewest } from "../refresh/useNewest";
import { IgnoreEditor } from "./IgnoreEditor";
import { refusedLine, type IgnoreRefusal } from "./ignoreRefusal";
import { parseIgnoreText, refusedIgnoresText } from "./ignoreText";
import { SettingsRow } from "./SettingsParts";

type Ignores =
  | { state: "loading" }
  | { state: "failed"; error: string }
  | { state: "loaded" };

export function AdvancedSettings({
  folderId,
  place,
  stoppedByIgnores,
  onError,
  onLocationOutcome,
}: {
  folderId: string;
  // Where the engine works with the folder; null while it does not say.
  place: string | null;
  // The engine has stopped the folder because it cannot read its ignore list.
  stoppedByIgnores: boolean;
  onError: (text: string) => void;
  onLocationOutcome: (outcome: LocationOutcome) => void;
}) {
  const [text, setText] = useState("");
  const [ignores, setIgnores] = useState<Ignores>({ state: "loading" });
  const [savingIgnores, setSavingIgnores] = useState(false);

  const [refusal, setRefusal] = useState<IgnoreRefusal | null>(null);
  // The text as last read from the engine: a list the user has not changed follows the file.
  const [readText, setReadText] = useState<string | null>(null);
  const newest = useNewest();

  // The engine's words on the list it holds, for the line they name; a failed read keeps what was known.
  const readRefusal = useCallback(() => {
    const ticket = newest.ask();
    invoke<unknown>("st_get_ignores_error", { folderId }).then(
      (error) => {
        if (!newest.take(ticket)) return;
        setRefusal(
          typeof error === "string" && error !== ""
            ? { from: "engine", error }
            : null,
        );
      },
      () => {},
    );
  }, [folderId, newest]);

  // A list that was never read is never written back: a failed read keeps the editor shut, with a retry.
  const loadIgnores = useCallback(() => {
    let current = true;
    setIgnores({ state: "loading" });
    invoke<string[]>("st_get_ignores", { folderId }).then(
      (patterns) => {
        if (!current) return;
        const read = (Array.isArray(patterns) ? patterns : []).join("\n");
        setReadText(read);
        setText(read);
        setIgnores({ state: "loaded" });
      },
      (failure) =>
        current &&
        setIgnores({ state: "failed", error: failureMessage(failure) }),
    );
    readRefusal();
    return () => {
      current = false;
    };
  }, [folderId, readRefusal]);
  useEffect(loadIgnores, [loadIgnores]);

  // The folder stopped or ran again for its list (a file written by hand): the mark follows, and so does
  // the text while the user has not changed it.
  const stoppedBefore = useRef(stoppedByIgnores);
  useEffect(() => {
    if (stoppedBefore.current === stoppedByIgnores) return;
    stoppedBefore.current = stoppedByIgnores;
    if (ignores.state === "loaded" && text === readText) {
      invoke<string[]>("st_get_ignores", { folderId }).then(
        (patterns) => {
          const read = (Array.isArray(patterns) ? patterns : []).join("\n");
          setText((shown) => (shown === readText ? read : shown));
          setReadText(read);
        },
        () => {},
      );
    }
    readRefusal();
  }, [stoppedByIgnores, ignores.state, text, readText, folderId, readRefusal]);

  const saveIgnores = async () => {
    if (ignores.state !== "loaded") return;
    setSavingIgnores(true);
    try {
      await invoke("st_set_ignores", {
        folderId,
        patterns: parseIgnoreText(text),
      });
      // An answer on the list before this one is out of date.
      newest.take(newest.ask());
      setRefusal(null);
    } catch (failure) {
      const item = failure instanceof CommandFailure ? failure.item : undefined;
      if (failureKind(failure) === "ignoresRefused" && item) {
        newest.take(newest.ask());
        setRefusal({ from: "save", pattern: item });
      }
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
  const refused = loaded ? refusedLine(text, refusal) : null;
  // Words on the list as read that name none of its lines; a line mended in the editor is no such case.
  const unreadable =
    loaded &&
    refusal?.from === "engine" &&
    refusedLine(readText ?? "", refusal) === null;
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
        <IgnoreEditor
          text={text}
          onChange={setText}
          disabled={!loaded}
          refused={refused}
          unreadable={unreadable}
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
