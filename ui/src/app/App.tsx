import { useEffect, useReducer, useRef, useState } from "react";
import { LoginScreen } from "../screens/LoginScreen";
import { MainLayout } from "../screens/main/MainLayout";
import { SetupScreen } from "../screens/SetupScreen";
import { hasSession, logout } from "../service/session";
import { listen } from "../shell/bridge";
import { createActivityThrottle } from "./activity";
import { failureText } from "../shell/failureText";
import { flowReducer, initialFlow, isCheckCurrent } from "./flow";
import {
  CONFIRM_AFTER_MS,
  CONFIRM_AGAIN_MS,
  confirmWorking,
  uiActivity,
  uiLog,
  uiReady,
} from "../shell/native";
import { clearSetupConfig, loadSetupConfig } from "../config/setupConfig";
import { startupCheck } from "./startupCheck";

// The page's root: one screen at a time, chosen by the screen flow.
export function App() {
  const [flow, dispatch] = useReducer(flowReducer, initialFlow);
  const current = useRef(flow);
  current.current = flow;
  const [visible, setVisible] = useState<boolean | null>(null);
  // A folder the engine's start closed to other accounts: told on the main screen until the user has seen it.
  const [folderClosed, setFolderClosed] = useState(false);
  // A move of the folder that the last run did not live to end, ended now: told once on the main screen.
  const [moveEnded, setMoveEnded] = useState("");

  // User activity, for the native side's idea of whether the window is in use.
  useEffect(() => {
    const onInput = createActivityThrottle(uiActivity);
    window.addEventListener("pointerdown", onInput);
    window.addEventListener("keydown", onInput);
    return () => {
      window.removeEventListener("pointerdown", onInput);
      window.removeEventListener("keydown", onInput);
    };
  }, []);

  // A minute after the page began, it vouches for this start (a new version on trial is kept only so), and
  // again a little later for as long as its word is refused or not heard.
  useEffect(() => {
    let live = true;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const vouch = async () => {
      const taken = await confirmWorking();
      if (!taken && live)
        timer = setTimeout(() => void vouch(), CONFIRM_AGAIN_MS);
    };
    timer = setTimeout(() => void vouch(), CONFIRM_AFTER_MS);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, []);

  // Subscribed before the first readiness report, so that the first visibility event is heard.
  const visibilityHeard = useRef<Promise<unknown> | null>(null);
  useEffect(() => {
    const subscription = Promise.resolve(
      listen<boolean>("window:visibility", setVisible),
    );
    visibilityHeard.current = subscription.catch(() => {});
    return () =>
      void subscription.then(
        (unlisten) => unlisten(),
        () => {},
      );
  }, []);

  // The session check, once.
  const checked = useRef(false);
  useEffect(() => {
    if (checked.current) return;
    checked.current = true;
    hasSession()
      .catch((error: unknown) => {
        uiLog("warn", `session check failed: ${failureText(error)}`);
        return false;
      })
      .then((found) =>
        dispatch({
          type: "sessionChecked",
          found,
          stored: found ? loadSetupConfig() : null,
        }),
      );
  }, []);

  // Ready once the new screen is drawn; a further change before the timer fires replaces it.
  useEffect(() => {
    if (flow.screen === "loading") return;
    let cancelled = false;
    const timer = setTimeout(() => {
      void Promise.resolve(visibilityHeard.current).then(() => {
        if (!cancelled) uiReady();
      });
    }, 0);
    return () => {
      cancelled = true;
      clearTimeout(timer);
    };
  }, [flow.screen]);

  // The start-up check of the main screen, whose answer counts only while the same screen and record stand.
  useEffect(() => {
    const epoch = flow.checkEpoch;
    if (epoch === null || !flow.config) return;
    void startupCheck(flow.config, setMoveEnded).then((answer) => {
      if (answer === "folderClosed") setFolderClosed(true);
      if (answer === "folderMissing" && isCheckCurrent(current.current, epoch))
        dispatch({ type: "folderMissing", epoch });
    });
  }, [flow.checkEpoch]); // eslint-disable-line react-hooks/exhaustive-deps -- one check per epoch, of the record it began with

  useEffect(() => {
    if (flow.dropStored) clearSetupConfig();
  }, [flow.dropStored, flow.epoch]);

  let screen;
  switch (flow.screen) {
    case "loading":
      screen = <div className="screen-loading" />;
      break;
    case "login":
      screen = (
        <LoginScreen
          key={flow.epoch}
          onLoggedIn={() => {
            dispatch({ type: "loggedIn", stored: loadSetupConfig() });
          }}
        />
      );
      break;
    default:
      screen =
        flow.config && flow.screen === "main" ? (
          <MainLayout
            key={flow.epoch}
            config={flow.config}
            onConfigChange={(config) =>
              dispatch({ type: "configChanged", config })
            }
            onLoggedOut={() => dispatch({ type: "loggedOut" })}
            onSessionExpired={() => dispatch({ type: "sessionExpired" })}
            onReconfigure={() => dispatch({ type: "reconfigure" })}
            folderClosed={folderClosed}
            onFolderClosedSeen={() => setFolderClosed(false)}
            moveEnded={moveEnded}
            onMoveEndedSeen={() => setMoveEnded("")}
          />
        ) : (
          <SetupScreen
            key={flow.epoch}
            onComplete={(config) => dispatch({ type: "setupComplete", config })}
            onSessionExpired={() => dispatch({ type: "sessionExpired" })}
            onSwitchAccount={() => {
              void logout().then(() => {
                dispatch({ type: "switchedAccount" });
              });
            }}
          />
        );
  }

  return (
    <div
      className="app-root"
      data-screen={flow.screen}
      data-visible={visible === null ? "" : String(visible)}
    >
      {screen}
    </div>
  );
}
