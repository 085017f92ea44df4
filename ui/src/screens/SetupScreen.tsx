import { useEffect, useRef, useState } from "react";
import { folderPrivacy, setUiBusy, type FolderPrivacy } from "../shell/native";
import type { SetupConfig } from "../config/setupConfig";
import { Button } from "../components/Button";
import { CenteredFrame } from "../components/CenteredFrame";
import { Spinner } from "../components/Spinner";
import { CheckCircleIcon, FolderOpenIcon } from "../components/icons";
import { SessionExpiredError } from "../service/errors";
import { failureMessage } from "../service/failureMessage";
import { open as openDialog } from "../shell/dialog";
import { hostname } from "../shell/os";
import { documentDir, join } from "../shell/path";
import { texts } from "../text/texts";
import { FALLBACK_DEVICE_NAME, runSetup } from "./setupRun";

export const DEFAULT_FOLDER_NAME = "EMPRESES";

type Step = "welcome" | "pick" | "running" | "done";

async function defaultFolder(): Promise<string> {
  try {
    return await join(await documentDir(), DEFAULT_FOLDER_NAME);
  } catch {
    return "";
  }
}

async function defaultDeviceName(): Promise<string> {
  try {
    return (await hostname()) ?? FALLBACK_DEVICE_NAME;
  } catch {
    return FALLBACK_DEVICE_NAME;
  }
}

export interface SetupScreenProps {
  onComplete: (config: SetupConfig) => void;
  onSessionExpired: () => void;
  onSwitchAccount: () => void;
}

// Turns this computer into a device of the office, in four panels.
export function SetupScreen({
  onComplete,
  onSessionExpired,
  onSwitchAccount,
}: SetupScreenProps) {
  const [step, setStep] = useState<Step>("welcome");
  const [folderPath, setFolderPath] = useState("");
  const [deviceName, setDeviceName] = useState("");
  const [error, setError] = useState("");
  // Whether other accounts here can open the folder shown, and whether the set-up can close it.
  const [place, setPlace] = useState<{ path: string; privacy: FolderPrivacy }>({
    path: "",
    privacy: "private",
  });
  const [result, setResult] = useState<SetupConfig | null>(null);
  // A default that arrives after the user has set a field leaves that field alone.
  const edited = useRef({ folder: false, name: false });
  // The name saved is the field's own text when "Següent" is pressed, whatever the screen last drew.
  const nameField = useRef<HTMLInputElement>(null);

  useEffect(() => {
    let live = true;
    void defaultFolder().then((path) => {
      if (live && !edited.current.folder) setFolderPath(path);
    });
    void defaultDeviceName().then((name) => {
      if (live && !edited.current.name) setDeviceName(name);
    });
    return () => {
      live = false;
    };
  }, []);

  useEffect(() => {
    let live = true;
    void folderPrivacy(folderPath).then((privacy) => {
      if (live) setPlace({ path: folderPath, privacy });
    });
    return () => {
      live = false;
    };
  }, [folderPath]);

  async function pickFolder() {
    // The picker starts at the proposed folder or, while it does not exist yet, the nearest one that does.
    const chosen = await openDialog({
      directory: true,
      multiple: false,
      title: texts.setup.pickFolderTitle,
      ...(folderPath ? { defaultPath: folderPath } : {}),
    });
    if (typeof chosen === "string") {
      edited.current.folder = true;
      setFolderPath(chosen);
    }
  }

  async function run() {
    const typedName = nameField.current?.value ?? deviceName;
    setDeviceName(typedName);
    setStep("running");
    setError("");
    setUiBusy(true);
    try {
      const config = await runSetup(folderPath, typedName);
      setResult(config);
      setStep("done");
    } catch (failure) {
      if (failure instanceof SessionExpiredError) {
        onSessionExpired();
        return;
      }
      setError(failureMessage(failure, { ownWords: ["command"] }));
      setStep("pick");
    } finally {
      setUiBusy(false);
    }
  }

  const canGoOn = folderPath !== "" && deviceName.trim() !== "";

  return (
    <CenteredFrame>
      {step === "welcome" && (
        <section className="setup-panel setup-centered">
          <h1 className="screen-title setup-welcome-title">
            {texts.setup.welcomeTitle}
          </h1>
          <p className="setup-body setup-welcome-body">
            {texts.setup.welcomeBody}
          </p>
          <Button
            size="lg"
            className="btn-full"
            onClick={() => setStep("pick")}
          >
            {texts.setup.welcomeStart}
          </Button>
          <button
            type="button"
            className="text-link setup-switch"
            onClick={onSwitchAccount}
          >
            {texts.setup.switchAccount}
          </button>
        </section>
      )}
      {step === "pick" && (
        <section className="setup-panel">
          <h1 className="screen-title setup-pick-title">
            {texts.setup.pickFolderTitle}
          </h1>
          <p className="setup-body setup-pick-body">
            {texts.setup.pickFolderBody}
          </p>
          <button
            type="button"
            className="folder-button"
            onClick={() => void pickFolder()}
          >
            <span className="folder-button-icon">
              <FolderOpenIcon size={20} />
            </span>
            <span
              className="folder-button-path"
              title={folderPath || undefined}
            >
              {folderPath || texts.setup.pickFolderButton}
            </span>
          </button>
          {place.path === folderPath && place.privacy !== "private" && (
            <p className="setup-folder-open" role="status">
              {place.privacy === "closable"
                ? texts.setup.folderOpenNote
                : texts.setup.folderStaysOpenNote}
            </p>
          )}
          <label className="field setup-name">
            <span className="field-caption">{texts.setup.deviceNameLabel}</span>
            <input
              ref={nameField}
              className="text-field"
              type="text"
              value={deviceName}
              onChange={(e) => {
                edited.current.name = true;
                setDeviceName(e.target.value);
              }}
            />
          </label>
          {error && (
            <p className="form-error setup-error" role="alert">
              {error}
            </p>
          )}
          <div className="setup-actions">
            <Button variant="ghost" onClick={() => setStep("welcome")}>
              {texts.common.back}
            </Button>
            <Button disabled={!canGoOn} onClick={() => void run()}>
              {texts.common.next}
            </Button>
          </div>
        </section>
      )}
      {step === "running" && (
        <section
          className="setup-panel setup-centered setup-running"
          aria-live="polite"
        >
          <Spinner size={28} className="setup-running-spinner" />
          <h1 className="screen-title setup-running-title">
            {texts.setup.settingUpTitle}
          </h1>
          <p className="setup-body">{texts.setup.settingUpBody}</p>
        </section>
      )}
      {step === "done" && result && (
        <section className="setup-panel setup-centered setup-done">
          <span className="setup-done-icon">
            <CheckCircleIcon size={48} />
          </span>
          <h1 className="screen-title setup-done-title">
            {texts.setup.doneTitle}
          </h1>
          <p className="setup-body setup-done-body">{texts.setup.doneBody}</p>
          <Button
            size="lg"
            className="btn-full"
            autoFocus
            onClick={() => onComplete(result)}
          >
            {texts.setup.doneButton}
          </Button>
        </section>
      )}
    </CenteredFrame>
  );
}
