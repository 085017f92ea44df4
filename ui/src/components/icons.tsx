// The page's own single-colour icons, drawn in the current text colour on a 20-unit square.
import type { ReactNode } from "react";

// The one outline icon frame of the page: single-colour, in the current text colour, on a square grid.
export function Icon({
  size = 20,
  grid = 20,
  className,
  children,
}: {
  size?: number;
  grid?: number;
  className?: string;
  children: ReactNode;
}) {
  return (
    <svg
      className={className}
      width={size}
      height={size}
      viewBox={`0 0 ${grid} ${grid}`}
      fill="none"
      stroke="currentColor"
      strokeWidth="1.5"
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
    >
      {children}
    </svg>
  );
}

export function FolderIcon({ size }: { size?: number }) {
  return (
    <Icon size={size}>
      <path d="M2.75 5.5c0-.83.67-1.5 1.5-1.5h3.4l1.6 1.75h6.5c.83 0 1.5.67 1.5 1.5v7.5c0 .83-.67 1.5-1.5 1.5H4.25c-.83 0-1.5-.67-1.5-1.5V5.5z" />
    </Icon>
  );
}

export function FolderOpenIcon({ size }: { size?: number }) {
  return (
    <Icon size={size}>
      <path d="M2.75 14.5V5.5c0-.83.67-1.5 1.5-1.5h3.4l1.6 1.75h5c.83 0 1.5.67 1.5 1.5V8.5" />
      <path d="M2.75 14.5 5 9.4c.24-.54.78-.9 1.37-.9h10.6c.55 0 .9.57.66 1.06l-2.4 5.1c-.25.52-.77.84-1.35.84H4.25c-.83 0-1.5-.67-1.5-1.5z" />
    </Icon>
  );
}

export function CheckCircleIcon({ size }: { size?: number }) {
  return (
    <Icon size={size}>
      <circle cx="10" cy="10" r="7.25" />
      <path d="m6.9 10.2 2.1 2.1 4.1-4.5" />
    </Icon>
  );
}
