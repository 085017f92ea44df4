// The main screen's own icons, single-colour in the current text colour on a 20-unit square.
import type { ReactNode } from "react";
import { Icon } from "../../components/icons";

function Glyph({
  size = 16,
  className,
  children,
}: {
  size?: number;
  className?: string;
  children: ReactNode;
}) {
  return (
    <Icon size={size} className={className}>
      {children}
    </Icon>
  );
}

type IconProps = { size?: number; className?: string };

export const ClockIcon = (p: IconProps) => (
  <Glyph {...p}>
    <circle cx="10" cy="10" r="7.25" />
    <path d="M10 6v4.25l2.75 1.75" />
  </Glyph>
);

export const PauseCircleIcon = (p: IconProps) => (
  <Glyph {...p}>
    <circle cx="10" cy="10" r="7.25" />
    <path d="M8.25 7.5v5M11.75 7.5v5" />
  </Glyph>
);

export const CheckCircleIcon = (p: IconProps) => (
  <Glyph {...p}>
    <circle cx="10" cy="10" r="7.25" />
    <path d="m6.9 10.2 2.1 2.1 4.1-4.5" />
  </Glyph>
);

// Two arrows chasing each other round a circle; turns while something is moving.
export const SyncArrowsIcon = (p: IconProps) => (
  <Glyph {...p}>
    <path d="M15.5 8.25A5.75 5.75 0 0 0 5.2 6.4L4 7.75" />
    <path d="M4 4.5v3.25h3.25" />
    <path d="M4.5 11.75a5.75 5.75 0 0 0 10.3 1.85L16 12.25" />
    <path d="M16 15.5v-3.25h-3.25" />
  </Glyph>
);

export const OfflineIcon = (p: IconProps) => (
  <Glyph {...p}>
    <path d="M2.75 7.6a10.25 10.25 0 0 1 14.5 0" />
    <path d="M5.3 10.2a6.6 6.6 0 0 1 9.4 0" />
    <path d="M7.85 12.8a3 3 0 0 1 4.3 0" />
    <circle cx="10" cy="15.4" r="0.6" fill="currentColor" />
    <path d="M3.5 3.5l13 13" />
  </Glyph>
);

export const WarningIcon = (p: IconProps) => (
  <Glyph {...p}>
    <path d="M8.7 3.6a1.5 1.5 0 0 1 2.6 0l6 10.4a1.5 1.5 0 0 1-1.3 2.25H4a1.5 1.5 0 0 1-1.3-2.25z" />
    <path d="M10 8v3.25" />
    <circle cx="10" cy="13.6" r="0.6" fill="currentColor" />
  </Glyph>
);

export const PlayIcon = (p: IconProps) => (
  <Glyph {...p}>
    <path d="M6.5 4.6v10.8a.6.6 0 0 0 .9.5l8.4-5.4a.6.6 0 0 0 0-1L7.4 4.1a.6.6 0 0 0-.9.5z" />
  </Glyph>
);

export const PauseIcon = (p: IconProps) => (
  <Glyph {...p}>
    <path d="M7 4.5v11M13 4.5v11" />
  </Glyph>
);

export const GearIcon = (p: IconProps) => (
  <Glyph {...p}>
    <circle cx="10" cy="10" r="2.5" />
    <path d="M10 2.75v1.8M10 15.45v1.8M17.25 10h-1.8M4.55 10h-1.8M15.13 4.87l-1.27 1.27M6.14 13.86l-1.27 1.27M15.13 15.13l-1.27-1.27M6.14 6.14 4.87 4.87" />
    <circle cx="10" cy="10" r="5.2" />
  </Glyph>
);

export const SearchIcon = (p: IconProps) => (
  <Glyph {...p}>
    <circle cx="8.75" cy="8.75" r="5" />
    <path d="m12.5 12.5 4 4" />
  </Glyph>
);

export const ChevronRightIcon = (p: IconProps) => (
  <Glyph {...p}>
    <path d="m8 5 5 5-5 5" />
  </Glyph>
);

export const FolderIcon = (p: IconProps) => (
  <Glyph {...p}>
    <path d="M2.75 5.5c0-.83.67-1.5 1.5-1.5h3.4l1.6 1.75h6.5c.83 0 1.5.67 1.5 1.5v7.5c0 .83-.67 1.5-1.5 1.5H4.25c-.83 0-1.5-.67-1.5-1.5V5.5z" />
  </Glyph>
);
