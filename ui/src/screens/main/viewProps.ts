// What the main screen hands each of its views.
import type { SetupConfig } from "../../config/setupConfig";
import type { WaitingBatch } from "../../service/records";
import type { NotifyTarget } from "./batches/NotifyClientDialog";
import type { LocationOutcome } from "./location/moveNotice";

export type Reload = () => void;

interface Shared {
  onSessionExpired: () => void;
}

interface Waiting {
  visible: boolean;
  clientMailEnabled: boolean | null;
  onNotify: (target: NotifyTarget, reload: Reload) => void;
  waiting: WaitingBatch[];
  sendingWorkspace: string | null;
  onSendNow: (batch: WaitingBatch, reload: Reload) => void;
  onPause: (batch: WaitingBatch) => void;
  onExclude: (batch: WaitingBatch, fileId: string) => void;
  onDelete: (what: { paths: string[] }, reload: Reload) => void;
}

export interface ActivityViewProps extends Shared, Waiting {
  onError: (text: string) => void;
}

export interface FolderViewProps extends Shared, Waiting {
  onMessage: (text: string) => void;
  path: string;
  syncPaused: boolean;
  rootLabel: string;
  onNavigate: (path: string) => void;
  onMove: (what: { paths: string[] }, reload: Reload) => void;
  onArrivals: (count: number) => void;
}

export interface SettingsViewProps extends Shared {
  onError: (text: string) => void;
  // How a location change ended, for the notice at the top of the window.
  onLocationOutcome: (outcome: LocationOutcome) => void;
  config: SetupConfig;
  onConfigChange: (config: SetupConfig) => void;
  onLoggedOut: () => void;
  onReconfigure: () => void;
}
