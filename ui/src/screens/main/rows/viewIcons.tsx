// The views' own pictograms: outline file-type icons on a 24-unit grid, solid badge icons on a 16-unit grid.
import type { ReactNode } from "react";
import { Icon } from "../../../components/icons";
import type { FileStatusKey } from "../../../status/fileStatus";
import type { FileKind } from "./fileTypes";

function Outline({ size, children }: { size: number; children: ReactNode }) {
  return (
    <Icon size={size} grid={24}>
      {children}
    </Icon>
  );
}

const SHEET =
  "M6 2.75h8l4.25 4.25v13.25a1 1 0 0 1-1 1H6a1 1 0 0 1-1-1V3.75a1 1 0 0 1 1-1z";
const FOLD = "M14 2.75V7h4.25";

const KIND_PATHS: Record<FileKind, ReactNode> = {
  document: (
    <>
      <path d={SHEET} />
      <path d={FOLD} />
      <path d="M8.5 11.5h7M8.5 14.5h7M8.5 17.5h4.5" />
    </>
  ),
  photo: (
    <>
      <rect x="3" y="4.75" width="18" height="14.5" rx="1.5" />
      <circle cx="8.5" cy="9.5" r="1.5" />
      <path d="m3.5 17 5-5 3.5 3.5 2.5-2.5 6 5.5" />
    </>
  ),
  table: (
    <>
      <rect x="3.75" y="3.75" width="16.5" height="16.5" rx="1.5" />
      <path d="M3.75 9.25h16.5M3.75 14.75h16.5M9.25 9.25v11M14.75 9.25v11" />
    </>
  ),
  archive: (
    <>
      <rect x="3" y="4" width="18" height="4.5" rx="1" />
      <path d="M4.5 8.5v10.25a1 1 0 0 0 1 1h13a1 1 0 0 0 1-1V8.5M10 12.5h4" />
    </>
  ),
  blank: (
    <>
      <path d={SHEET} />
      <path d={FOLD} />
    </>
  ),
};

export function FileKindIcon({
  kind,
  size = 18,
}: {
  kind: FileKind;
  size?: number;
}) {
  return <Outline size={size}>{KIND_PATHS[kind]}</Outline>;
}

export function SolidFolderIcon({ size = 18 }: { size?: number }) {
  return (
    <svg width={size} height={size} viewBox="0 0 24 24" aria-hidden="true">
      <path
        fill="currentColor"
        d="M2.5 6.5A2 2 0 0 1 4.5 4.5h4.6l2 2.25h8.4a2 2 0 0 1 2 2V17.5a2 2 0 0 1-2 2h-15a2 2 0 0 1-2-2z"
      />
    </svg>
  );
}

// Small solid glyphs for the badges and the row actions, drawn on 16 units.
function Solid({ size, children }: { size: number; children: ReactNode }) {
  return (
    <svg
      width={size}
      height={size}
      viewBox="0 0 16 16"
      aria-hidden="true"
      fill="currentColor"
    >
      {children}
    </svg>
  );
}

const CLOCK = (
  <path
    fillRule="evenodd"
    d="M8 1a7 7 0 1 1 0 14A7 7 0 0 1 8 1zm.75 3.5h-1.5V8.3l2.9 2.2.9-1.2-2.3-1.7z"
  />
);
const PAUSE = (
  <path
    fillRule="evenodd"
    d="M8 1a7 7 0 1 1 0 14A7 7 0 0 1 8 1zM5.75 5v6h1.5V5zm3 0v6h1.5V5z"
  />
);
const CHECK = (
  <path
    fillRule="evenodd"
    d="M8 1a7 7 0 1 1 0 14A7 7 0 0 1 8 1zm3.2 4.4-4 4.3-2-1.9-1 1.1 3.1 2.9 5-5.4z"
  />
);
const BELL_OFF = (
  <>
    <path d="M8 1.5a4 4 0 0 1 4 4v3.2l1.5 2.3h-11L4 8.7V5.5a4 4 0 0 1 4-4zM6.3 12.5h3.4a1.7 1.7 0 0 1-3.4 0z" />
    <path
      d="M2 2.9 3 1.8l11 11.3-1 1.1z"
      stroke="var(--surface)"
      strokeWidth="0.8"
    />
  </>
);
const PLANE = <path d="M1.2 7.3 14.5 1.5 11 14.3 7.6 9.7l4.2-5.2-5.4 4.3z" />;
const TRASH = (
  <path d="M5.5 1.5h5l.5 1.5H14v1.5H2V3h3zM3.2 5.5h9.6l-.7 8.3a1 1 0 0 1-1 .9H4.9a1 1 0 0 1-1-.9z" />
);

export const BADGE_ICONS: Partial<Record<FileStatusKey, ReactNode>> = {
  syncError: (
    <path
      fillRule="evenodd"
      d="M8 1.2 15.2 14H.8zM7.25 6v4h1.5V6zm0 5v1.5h1.5V11z"
    />
  ),
  conflict: (
    <>
      <path d="M5 1h6.5v9.5H5z" opacity="0.55" />
      <path d="M2.5 4.5H9V15H2.5z" />
    </>
  ),
  noticeError: (
    <path
      fillRule="evenodd"
      d="M8 1a7 7 0 1 1 0 14A7 7 0 0 1 8 1zM7.25 4v5h1.5V4zm0 6.25v1.5h1.5v-1.5z"
    />
  ),
  notNotified: BELL_OFF,
  mailOff: BELL_OFF,
  backlog: BELL_OFF,
  noClient: (
    <path d="M1 4a1.5 1.5 0 0 1 1.5-1.5h3.3l1.5 1.5h6.2A1.5 1.5 0 0 1 15 5.5v7a1.5 1.5 0 0 1-1.5 1.5h-11A1.5 1.5 0 0 1 1 12.5z" />
  ),
  downloading: (
    <path d="M7.2 1h1.6v6.1l2.2-2.2 1.1 1.1L8 10.1 3.9 6l1.1-1.1 2.2 2.2zM1.5 9.5H3v3h10v-3h1.5V14h-13z" />
  ),
  uploading: (
    <path d="M8 1l4.1 4.1L11 6.2 8.8 4V10H7.2V4L5 6.2 3.9 5.1zM1.5 9.5H3v3h10v-3h1.5V14h-13z" />
  ),
  queued: CLOCK,
  waitingUpload: CLOCK,
  scheduled: CLOCK,
  held: PAUSE,
  syncPaused: PAUSE,
  sending: PLANE,
  sent: CHECK,
  delivered: CHECK,
  modified: <path d="M11.3 1.5 14.5 4.7 5.2 14H2v-3.2zM2 15h12v.5H2z" />,
  deleted: TRASH,
};

export function BadgeGlyph({
  k,
  size = 14,
}: {
  k: FileStatusKey;
  size?: number;
}) {
  const glyph = BADGE_ICONS[k];
  return glyph ? <Solid size={size}>{glyph}</Solid> : null;
}

export function ActionIcon({
  name,
  size = 16,
}: {
  name:
    | "open"
    | "reveal"
    | "exclude"
    | "delete"
    | "plane"
    | "pause"
    | "arrowRight"
    | "x"
    | "tray"
    | "chevron";
  size?: number;
}) {
  const paths: Record<typeof name, ReactNode> = {
    open: (
      <path d="M14 4h6v6M20 4l-9 9M18 14v5a1 1 0 0 1-1 1H5a1 1 0 0 1-1-1V7a1 1 0 0 1 1-1h5" />
    ),
    reveal: (
      <>
        <path d="M3 18V6a1.5 1.5 0 0 1 1.5-1.5h4l2 2h6A1.5 1.5 0 0 1 18 8v2" />
        <path d="M3 18l2.6-6.3a1.5 1.5 0 0 1 1.4-.9h13.3a.8.8 0 0 1 .7 1.1l-2.5 6a1.5 1.5 0 0 1-1.4.9H4.5A1.5 1.5 0 0 1 3 18z" />
      </>
    ),
    exclude: (
      <>
        <circle cx="12" cy="12" r="8.5" />
        <path d="M8 12h8" />
      </>
    ),
    delete: (
      <path d="M4 6.5h16M9.5 6.5V4.5h5v2M6 6.5l1 13a1 1 0 0 0 1 .9h8a1 1 0 0 0 1-.9l1-13M10 10.5v6M14 10.5v6" />
    ),
    plane: <path d="M21 3 3 10.5l7 2.5 2.5 7zM10 13l5-5" />,
    pause: (
      <>
        <circle cx="12" cy="12" r="8.5" />
        <path d="M10 9v6M14 9v6" />
      </>
    ),
    arrowRight: <path d="M4 12h15M13 6l6 6-6 6" />,
    x: <path d="M6 6l12 12M18 6 6 18" />,
    tray: (
      <path d="M12 3v10M7.5 8.5 12 13l4.5-4.5M3.5 14v5a1 1 0 0 0 1 1h15a1 1 0 0 0 1-1v-5" />
    ),
    chevron: <path d="m9 6 6 6-6 6" />,
  };
  return <Outline size={size}>{paths[name]}</Outline>;
}
