import { useEffect, useState } from "react";
import { invoke, listen } from "../shell/bridge";

// First page: reports readiness to the native side. The real screens replace it.
export function App() {
  const [visible, setVisible] = useState<boolean | null>(null);

  useEffect(() => {
    let stop: (() => void) | undefined;
    let gone = false;
    const report = (e: unknown) => invoke("ui_log", { level: "error", message: String(e) });
    // Subscribed before the window is shown, so the first visibility event is heard.
    listen<boolean>("window:visibility", setVisible)
      .then((unlisten) => {
        if (gone) return unlisten();
        stop = unlisten;
        return invoke("ui_ready");
      })
      .catch(report);
    return () => {
      gone = true;
      stop?.();
    };
  }, []);

  return (
    <main className="app">
      <h1>Durnavel Sync</h1>
      <p data-visible={visible === null ? "" : String(visible)}>Preparant…</p>
    </main>
  );
}
