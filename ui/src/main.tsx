import { createRoot } from "react-dom/client";
import { App } from "./app/App";
import { BaseRefused } from "./app/BaseRefused";
import {
  checkServiceBase,
  markPlatform,
  reportUncaughtFailures,
} from "./app/start";
import { SERVICE_BASE } from "./service/base";
import "./theme/theme.css";
import "./components/components.css";
import "./screens/screens.css";

reportUncaughtFailures();
markPlatform();
const root = createRoot(document.getElementById("root")!);
root.render(checkServiceBase() ? <App /> : <BaseRefused base={SERVICE_BASE} />);
