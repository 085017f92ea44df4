import { useEffect, useState } from "react";
import "./files.css";
import { Button } from "../../../components/Button";
import { Modal } from "../../../components/Modal";
import { invoke } from "../../../shell/bridge";
import type { FolderEntry } from "../../../status/folderEntry";
import { clientOfPath } from "../../../status/paths";
import { formatTemplate, plural } from "../../../text/format";
import { texts } from "../../../text/texts";
import { ChevronRightIcon, FolderIcon } from "../icons";

// The folder a path lies in, "/" for the root.
export function folderOf(path: string): string {
  const cut = path.lastIndexOf("/");
  const folder = cut < 0 ? "" : path.slice(0, cut);
  return folder === "" ? "/" : folder;
}

const asCompared = (folder: string) => (folder === "/" ? "" : folder);

// Chooses where inside the companies folder the selected files go; the root itself is never a destination.
export function MoveDialog({
  paths,
  startAt,
  rootLabel,
  busy,
  onClose,
  onMove,
}: {
  paths: string[] | null;
  startAt: string;
  rootLabel: string;
  busy: boolean;
  onClose: () => void;
  onMove: (into: string) => void;
}) {
  const [current, setCurrent] = useState(startAt);
  const [listing, setListing] = useState<FolderEntry[] | null>(null);
  const open = paths !== null;

  useEffect(() => {
    if (paths !== null) setCurrent(startAt);
  }, [paths, startAt]);

  useEffect(() => {
    if (paths === null) return;
    setListing(null);
    // An answer for a folder the dialog has since left is dropped.
    let shown = true;
    invoke<FolderEntry[]>("list_folder", { path: current }).then(
      (entries) => {
        if (shown)
          setListing(
            (Array.isArray(entries) ? entries : []).filter(
              (e) => e.isDir && !e.incoming,
            ),
          );
      },
      () => {
        if (shown) setListing([]);
      },
    );
    return () => {
      shown = false;
    };
  }, [paths, current]);

  const segments = current.split("/").filter((s) => s !== "");
  const alreadyThere =
    paths !== null &&
    paths.every((p) => asCompared(folderOf(p)) === asCompared(current));
  const sourceClient =
    paths && paths.length > 0 ? clientOfPath(paths[0]) : null;
  const targetClient = segments[0] ?? null;
  const otherClient = targetClient !== null && targetClient !== sourceClient;
  const count = paths?.length ?? 0;
  const note = alreadyThere
    ? plural(count, texts.move.sameFolderOne, texts.move.sameFolder)
    : otherClient
      ? formatTemplate(
          plural(count, texts.move.otherClientOne, texts.move.otherClient),
          { client: targetClient },
        )
      : "";

  return (
    <Modal
      open={open}
      onClose={onClose}
      title={paths?.length === 1 ? texts.move.titleOne : texts.move.title}
      dismissDisabled={busy}
      footer={
        <>
          <Button variant="secondary" onClick={onClose} disabled={busy}>
            {texts.common.cancel}
          </Button>
          <Button
            variant="primary"
            onClick={() => onMove(current)}
            loading={busy}
            disabled={alreadyThere || current === "/"}
          >
            {texts.move.here}
          </Button>
        </>
      }
    >
      <div className="move-crumbs">
        <button
          type="button"
          className="move-crumb"
          onClick={() => setCurrent("/")}
        >
          {rootLabel}
        </button>
        {segments.map((segment, i) => (
          <span key={i} className="move-crumb-step">
            <ChevronRightIcon className="move-crumb-chevron" />
            <button
              type="button"
              className="move-crumb ellipsis"
              data-last={i === segments.length - 1}
              onClick={() =>
                setCurrent("/" + segments.slice(0, i + 1).join("/"))
              }
            >
              {segment}
            </button>
          </span>
        ))}
      </div>
      <div className="move-box" role="listbox" aria-label={texts.move.title}>
        {listing === null && (
          <p className="move-box-note">{texts.common.loading}</p>
        )}
        {listing !== null && listing.length === 0 && (
          <p className="move-box-note">{texts.move.empty}</p>
        )}
        {listing?.map((folder) => (
          <button
            key={folder.path}
            type="button"
            role="option"
            aria-selected="false"
            className="move-row"
            onClick={() => setCurrent(folder.path)}
          >
            <FolderIcon className="move-row-folder" />
            <span className="ellipsis move-row-name">{folder.name}</span>
            <ChevronRightIcon className="move-row-chevron" />
          </button>
        ))}
      </div>
      <p className="move-note">{note}</p>
    </Modal>
  );
}
