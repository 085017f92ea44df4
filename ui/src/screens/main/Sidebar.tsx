import { useId, useMemo, useState } from "react";
import { dragRegion } from "../../components/dragRegion";
import { LogoMark } from "../../components/LogoMark";
import type { FolderEntry, FileSyncState } from "../../status/folderEntry";
import { texts } from "../../text/texts";
import { activeClientPath, clientFolders } from "./clientFilter";
import {
  ClockIcon,
  FolderIcon,
  GearIcon,
  SearchIcon,
  WarningIcon,
} from "./icons";
import { TurningArrows } from "./TurningArrows";
import type { MainView } from "./mainView";
import { NavItem } from "./NavItem";
import { LiveSyncStatusFooter } from "./SyncStatusFooter";

function ClientMark({ local }: { local: FileSyncState | undefined }) {
  switch (local?.kind) {
    case "error":
    case "conflict":
      return (
        <span
          className="client-mark tone-danger"
          role="img"
          aria-label={texts.file.syncError}
        >
          <WarningIcon size={14} />
        </span>
      );
    case "downloading":
    case "uploading":
    case "queued":
      return <SyncingMark />;
    default:
      return null;
  }
}

// Turns while the client's folder syncs, and only while it is in view.
function SyncingMark() {
  return (
    <span
      className="client-mark tone-progress"
      role="img"
      aria-label={texts.sync.syncing}
    >
      <TurningArrows size={14} lane={1} />
    </span>
  );
}

export function Sidebar({
  view,
  onNavigate,
  clients,
}: {
  view: MainView;
  onNavigate: (view: MainView) => void;
  clients: FolderEntry[] | null;
}) {
  const [filter, setFilter] = useState("");
  const filterId = useId();
  const shown = useMemo(
    () => clientFolders(clients, filter),
    [clients, filter],
  );
  const anyFolder = useMemo(
    () => (clients ?? []).some((e) => e.isDir),
    [clients],
  );
  const active = activeClientPath(view);

  return (
    <nav className="sidebar sidebar-surface" aria-label={texts.appName}>
      <div className="sidebar-drag" {...dragRegion} />
      <div className="sidebar-brand" {...dragRegion}>
        <span className="sidebar-logo">
          <LogoMark size={18} />
        </span>
        <span className="sidebar-app">{texts.appName}</span>
      </div>
      <div className="sidebar-block">
        <NavItem
          active={view.kind === "recents"}
          icon={<ClockIcon />}
          onClick={() => onNavigate({ kind: "recents" })}
        >
          {texts.nav.recents}
        </NavItem>
      </div>
      <div className="sidebar-heading">{texts.nav.clients}</div>
      <div className="sidebar-filter">
        <label htmlFor={filterId} className="visually-hidden">
          {texts.nav.filterClients}
        </label>
        <SearchIcon size={14} className="sidebar-filter-icon" />
        <input
          id={filterId}
          type="search"
          className="sidebar-filter-input"
          placeholder={texts.nav.filterClients}
          value={filter}
          onChange={(e) => setFilter(e.target.value)}
          spellCheck={false}
          autoComplete="off"
        />
      </div>
      <div className="sidebar-clients">
        {clients !== null && !anyFolder && (
          <p className="sidebar-note">{texts.nav.noClients}</p>
        )}
        {anyFolder && shown.length === 0 && (
          <p className="sidebar-note">{texts.nav.noMatch}</p>
        )}
        {shown.map((client) => (
          <NavItem
            key={client.path}
            active={client.path === active}
            icon={<FolderIcon />}
            trailing={<ClientMark local={client.local} />}
            onClick={() => onNavigate({ kind: "folder", path: client.path })}
          >
            {client.name}
          </NavItem>
        ))}
      </div>
      <div className="sidebar-block sidebar-bottom">
        <NavItem
          active={view.kind === "settings"}
          icon={<GearIcon />}
          onClick={() => onNavigate({ kind: "settings" })}
        >
          {texts.nav.settings}
        </NavItem>
      </div>
      <LiveSyncStatusFooter />
    </nav>
  );
}
