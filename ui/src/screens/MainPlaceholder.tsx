import { useEffect, useState } from "react";
import type { SetupConfig } from "../app/setupConfig";
import { LogoMark } from "../components/LogoMark";
import { invoke, listen } from "../shell/bridge";
import { syncStateLabel, type SyncOverview } from "../sync/overview";
import { texts } from "../text/texts";
import { dragRegion } from "../components/dragRegion";

// Until the main screen arrives: the synchronisation state, the companies folder and who is signed in.
export function MainPlaceholder({
  config,
  account,
}: {
  config: SetupConfig;
  account: string | null;
}) {
  const [overview, setOverview] = useState<SyncOverview | null>(null);

  useEffect(() => {
    let live = true;
    invoke<SyncOverview>("sync_overview").then(
      (o) => live && setOverview((current) => current ?? o),
      () => {},
    );
    const subscription = Promise.resolve(
      listen<SyncOverview>("sync:overview", (o) => live && setOverview(o)),
    );
    return () => {
      live = false;
      void subscription.then(
        (unlisten) => unlisten(),
        () => {},
      );
    };
  }, []);

  return (
    <div className="main-placeholder">
      <header className="main-placeholder-bar" {...dragRegion}>
        <span className="main-placeholder-logo">
          <LogoMark size={18} />
        </span>
        <span className="main-placeholder-app">{texts.appName}</span>
      </header>
      <section className="main-placeholder-body">
        <h1 className="screen-title">{config.folderLabel}</h1>
        <p
          className="main-placeholder-state"
          data-state={overview?.state ?? "starting"}
        >
          {syncStateLabel(overview ?? { state: "starting", problems: 0 })}
        </p>
        <dl className="main-placeholder-facts">
          <dt>{texts.settings.location}</dt>
          <dd>{config.path}</dd>
          <dt>{texts.settings.deviceName}</dt>
          <dd>{config.deviceName}</dd>
          {account && (
            <>
              <dt>{texts.settings.account}</dt>
              <dd data-account>{account}</dd>
            </>
          )}
        </dl>
      </section>
    </div>
  );
}
