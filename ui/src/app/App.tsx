import { useEffect, useState } from "react";
import { invoke, listen } from "../shell/bridge";

// First page: reports readiness to the native side. The real screens replace it.
export function App() {
  const [visible, setVisible] = useState<boolean | null>(null);

  useEffect(() => {
    const stop = listen<boolean>("window:visibility", setVisible);
    invoke("ui_ready").catch((e) => invoke("ui_log", { level: "error", message: String(e) }));
    return stop;
  }, []);

  return (
    <main className="app">
      <h1>Durnavel Sync</h1>
      <p data-visible={visible === null ? "" : String(visible)}>Preparant…</p>
    </main>
  );
}
