import { useCallback, useEffect, useState } from "react";
import { saveSetupConfig, type SetupConfig } from "../../../config/setupConfig";
import { Button } from "../../../components/Button";
import { ConfirmDialog } from "../../../components/ConfirmDialog";
import { failureMessage } from "../../../service/failureMessage";
import { invoke } from "../../../shell/bridge";
import { failureKind } from "../../../shell/commandFailure";
import { open as openDialog } from "../../../shell/dialog";
import { folderPrivacy, type FolderPrivacy } from "../../../shell/native";
import { formatCount, formatTemplate } from "../../../text/format";
import { texts } from "../../../text/texts";
import { subscribe } from "../refresh/subscribe";
import { parseIgnoreText, refusedIgnoresText } from "./ignoreText";
import { SettingsRow } from "./SettingsParts";

type MoveProgress = {
  phase?: "comparing" | "moving";
  done: number;
  total: number;
  bytesDone?: number;
  bytesTotal?: number;
};

// What became of files saved at the old place while the move ran; null when there were none.
type MoveAnswer = { savedMeanwhile?: number; keptBehind?: number } | null;

type Ignores =
  | { state: "loading" }
  | { state: "failed"; error: string }
  | { state: "loaded" };

// The notice for files saved at the old place while the move ran, or none.
export function savedMeanwhileText(answer: MoveAnswer, oldPlace: string) {
  const carried = answer?.savedMeanwhile ?? 0;
  const kept = answer?.keptBehind ?? 0;
  const parts: string[] = [];
  if (carried > 0)
    parts.push(
      formatTemplate(texts.status.changePathSavedCarried, {
        n: formatCount(carried),
      }),
    );
  if (kept > 0)
    parts.push(
      formatTemplate(texts.status.changePathSavedKept, {
        n: formatCount(kept),
        place: oldPlace,
      }),
    );
  return parts.join(" ");
}

export function AdvancedSettings({
  config,
  onConfigChange,
  onError,
  onMoveStopped,
}: {
  config: SetupConfig;
  onConfigChange: (config: SetupConfig) => void;
  onError: (text: string) => void;
  // A move that stopped part-way, or one that met files saved meanwhile: the text says where the files
  // are, and stays until the user closes it (shown while the folder is at `path`, by default where it is).
  onMoveStopped: (text: string, path?: string) => void;
}) {
  const [pending, setPending] = useState("");
  // Whether other accounts can open the pending place, and whether the change can close it to them.
  const [openPlace, setOpenPlace] = useState<{
    path: string;
    privacy: FolderPrivacy;
  }>({ path: "", privacy: "private" });
  const [moving, setMoving] = useState(false);
  // How far the native side has carried the folder's content, while it moves; before that, how far it has
  // compared the files the new place already holds.
  const [progress, setProgress] = useState<MoveProgress>();
  const [text, setText] = useState("");
  const [ignores, setIgnores] = useState<Ignores>({ state: "loading" });
  const [savingIgnores, setSavingIgnores] = useState(false);
  const { folderId } = config;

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

  useEffect(() => {
    if (!moving) return;
    setProgress(undefined);
    return subscribe<MoveProgress>("folder:moving", setProgress);
  }, [moving]);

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

  const pick = async () => {
    const chosen = await openDialog({
      directory: true,
      multiple: false,
      title: texts.settings.pickLocationTitle,
      defaultPath: config.path,
    });
    if (typeof chosen !== "string" || chosen === config.path) return;
    setOpenPlace({ path: chosen, privacy: await folderPrivacy(chosen) });
    setPending(chosen);
  };

  // One native command does the whole change: it refuses a place it cannot use before anything changes,
  // closes it to other accounts, pauses the folder, carries its files there so that the office sees nothing
  // deleted or changed, and resumes the folder if it was syncing; a move that stops part-way puts back what
  // it can and says where the files are.
  const move = async () => {
    setProgress(undefined);
    setMoving(true);
    void invoke("set_ui_busy", { busy: true }).catch(() => {});
    try {
      const answer = await invoke<MoveAnswer>("st_set_folder_path", {
        folderId,
        path: pending,
      });
      const updated = { ...config, path: pending };
      saveSetupConfig(updated);
      onConfigChange(updated);
      setPending("");
      const saved = savedMeanwhileText(answer, config.path);
      if (saved) onMoveStopped(saved, pending);
    } catch (failure) {
      if (failureKind(failure) === "moveStopped")
        onMoveStopped(failureMessage(failure));
      else onError(failureMessage(failure));
    } finally {
      setMoving(false);
      void invoke("set_ui_busy", { busy: false }).catch(() => {});
    }
  };

  const loaded = ignores.state === "loaded";
  return (
    <div className="settings-card settings-advanced">
      <SettingsRow
        label={texts.status.changePath}
        value={config.path}
        control={
          <Button
            variant="secondary"
            size="sm"
            onClick={() => void pick().catch(() => {})}
          >
            {texts.settings.deviceNameEdit}
          </Button>
        }
      />
      <ConfirmDialog
        open={pending !== ""}
        onClose={() => setPending("")}
        onConfirm={() => void move()}
        title={texts.status.changePath}
        description={texts.status.changePathMoves}
        confirmLabel={texts.common.save}
        cancelLabel={texts.common.cancel}
        loading={moving}
      >
        <p className="confirm-description confirm-detail">
          {texts.settings.newLocation}{" "}
          <strong className="confirm-path">{pending}</strong>
        </p>
        {moving && progress && progress.total > 0 && (
          <>
            <p className="confirm-description confirm-detail" role="status">
              {formatTemplate(
                progress.phase === "comparing"
                  ? texts.status.changePathComparing
                  : texts.status.changePathProgress,
                {
                  n: formatCount(progress.done),
                  total: formatCount(progress.total),
                },
              )}
            </p>
            {progress.phase === "moving" && (progress.bytesTotal ?? 0) > 0 && (
              <progress
                className="move-progress"
                aria-label={texts.status.changePath}
                max={progress.bytesTotal}
                value={progress.bytesDone ?? 0}
              />
            )}
          </>
        )}
        {openPlace.path === pending && openPlace.privacy !== "private" && (
          <p className="folder-open-note" role="status">
            {openPlace.privacy === "closable"
              ? texts.status.changePathOpenNote
              : texts.status.changePathStaysOpenNote}
          </p>
        )}
      </ConfirmDialog>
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
