import { memo, useState, type KeyboardEvent, type MouseEvent, type ReactNode } from "react";
import type { FileStatus } from "../../../status/fileStatus";
import { texts } from "../../../text/texts";
import { fileKindOf } from "./fileTypes";
import { StatusBadge, statusWord } from "./StatusBadge";
import { ActionIcon, FileKindIcon, SolidFolderIcon } from "./viewIcons";

export interface FileRowProps {
  id: string;
  name: string;
  secondary?: string;
  isDir?: boolean;
  status?: FileStatus | null;
  time?: string;
  selected?: boolean;
  inert?: boolean;
  gone?: boolean;
  selectKey?: string;
  style?: React.CSSProperties;
  // The buttons shown on hover are made only while the pointer is over the row: they are half of a row's
  // elements, and a long list draws many rows at once.
  actionsOnHover?: boolean;
  onSelect?: (event: MouseEvent) => void;
  onOpen: () => void;
  onReveal?: () => void;
  onNotify?: () => void;
  onDelete?: () => void;
  onExclude?: () => void;
}

function ActionButton({
  label,
  icon,
  onClick,
}: {
  label: string;
  icon: ReactNode;
  onClick: () => void;
}) {
  return (
    <button
      type="button"
      className="row-action"
      title={label}
      aria-label={label}
      onClick={(e) => {
        e.stopPropagation();
        onClick();
      }}
      onDoubleClick={(e) => e.stopPropagation()}
    >
      {icon}
    </button>
  );
}

// One file or folder of a list. It knows nothing of where its data comes from: texts arrive formatted.
export const FileRow = memo(function FileRow(props: FileRowProps) {
  const { id, name, secondary, isDir, status, time, selected, inert, gone } =
    props;
  const [hovered, setHovered] = useState(false);
  const withActions = !props.actionsOnHover || hovered;
  const open = () => {
    if (!inert) props.onOpen();
  };
  const label = status ? `${name}, ${statusWord(status.key)}` : name;
  const nameClass = gone ? "row-name row-gone" : inert ? "row-name row-inert" : "row-name";
  return (
    <div
      id={id}
      role="option"
      aria-selected={selected ? true : false}
      aria-label={label}
      tabIndex={-1}
      className={`file-row${selected ? " file-row-selected" : ""}${inert ? " file-row-inert" : ""}`}
      data-select-key={props.selectKey}
      style={props.style}
      onClick={(e) => props.onSelect?.(e)}
      onDoubleClick={open}
      onMouseEnter={props.actionsOnHover ? () => setHovered(true) : undefined}
      onMouseLeave={props.actionsOnHover ? () => setHovered(false) : undefined}
      onKeyDown={(e: KeyboardEvent) => {
        // The row handles its own Enter; the list around it must not open it a second time.
        if (e.key === "Enter" && e.target === e.currentTarget) {
          e.stopPropagation();
          open();
        }
      }}
    >
      <span className="row-icon">
        {isDir ? <SolidFolderIcon /> : <FileKindIcon kind={fileKindOf(name)} />}
        <StatusBadge status={status} />
      </span>
      <span className="row-text">
        <span className={nameClass}>{name}</span>
        {secondary ? <span className="row-secondary">{secondary}</span> : null}
      </span>
      <span className="row-actions">
        {props.onNotify && (
          <button
            type="button"
            className="row-notify"
            onClick={(e) => {
              e.stopPropagation();
              props.onNotify?.();
            }}
            onDoubleClick={(e) => e.stopPropagation()}
          >
            <ActionIcon name="plane" size={14} />
            {texts.file.notifyAgain}
          </button>
        )}
        {withActions && (
          <span className="row-hover">
            {!inert && !isDir && (
              <ActionButton label={texts.file.open} icon={<ActionIcon name="open" />} onClick={props.onOpen} />
            )}
            {!inert && props.onReveal && (
              <ActionButton label={texts.file.reveal} icon={<ActionIcon name="reveal" />} onClick={props.onReveal} />
            )}
            {props.onExclude && (
              <ActionButton label={texts.file.exclude} icon={<ActionIcon name="exclude" />} onClick={props.onExclude} />
            )}
            {!inert && props.onDelete && (
              <ActionButton label={texts.file.delete} icon={<ActionIcon name="delete" />} onClick={props.onDelete} />
            )}
          </span>
        )}
      </span>
      <span className="row-time">{time}</span>
    </div>
  );
});
