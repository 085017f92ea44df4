import { useEffect, useRef, type RefObject } from "react";
import { usePulse } from "../../../components/usePulse";
import type { WaitingBatch } from "../../../service/records";
import { invoke } from "../../../shell/bridge";
import { formatCount, formatTemplate, plural } from "../../../text/format";
import { texts } from "../../../text/texts";
import {
  baseName,
  cardState,
  fillGlides,
  joinPresent,
  trailOf,
  wholePixelShare,
  type CardRows,
  type Elsewhere,
} from "./batchState";
import { useClockUntilChange } from "../refresh/useClockUntilChange";
import { cardChangesAt } from "./cardChangesAt";
import { failureMessage } from "../../../service/failureMessage";
import { FileRow } from "../rows/FileRow";
import { ActionIcon } from "../rows/viewIcons";

export interface WaitingBatchCardProps {
  batch?: WaitingBatch | null;
  // The files drawn, and how many more the card stands for.
  rows: CardRows;
  showClient?: boolean;
  // The heading's element id, when cards stand side by side; else the one the batch gives.
  headingId?: string;
  sending: boolean;
  onSendNow: (batch: WaitingBatch) => void;
  onPause: (batch: WaitingBatch) => void;
  onExclude: (batch: WaitingBatch, fileId: string) => void;
  onDelete: (path: string) => void;
  onMessage: (text: string) => void;
  timeOf: (iso: string) => string;
  // Opens the folder where the batch's other files lie.
  onOpenFolder?: (path: string) => void;
}

// The send-now button's width in device pixels, 0 before it is laid out.
function deviceWidth(button: HTMLButtonElement | null): number {
  return (button?.offsetWidth ?? 0) * (window.devicePixelRatio || 1);
}

export function SendNowButton({
  button,
  progress,
  pace,
  going,
  onClick,
}: {
  // The button's element: the card's clock reads its width too.
  button: RefObject<HTMLButtonElement | null>;
  progress: number;
  // The share the fill moves in a second of the card's clock.
  pace: number;
  going: boolean;
  onClick: () => void;
}) {
  const icon = useRef<HTMLSpanElement>(null);
  usePulse(icon, going);
  const width = deviceWidth(button.current);
  const previous = useRef(progress);
  const glide = fillGlides(previous.current, progress, pace, width);
  const fill = wholePixelShare(progress, width);
  useEffect(() => {
    previous.current = progress;
  }, [progress]);
  return (
    <button
      ref={button}
      type="button"
      className="send-now"
      disabled={going}
      onClick={onClick}
    >
      <span
        className={`send-now-fill${glide ? "" : " send-now-fill-drawn"}`}
        style={{ transform: `scaleX(${fill})` }}
      />
      <span
        className="visually-hidden"
        role="progressbar"
        aria-label={texts.waiting.progressLabel}
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={Math.round(progress * 100)}
      />
      <span
        ref={icon}
        className={`send-now-icon${going ? " status-badge-pulse" : ""}`}
      >
        <ActionIcon name="plane" size={14} />
      </span>
      <span className="send-now-label">
        {going ? texts.waiting.sendingButton : texts.file.sendNow}
      </span>
    </button>
  );
}

function elsewhereText({ count, folder }: Elsewhere): string {
  if (folder === null)
    return formatTemplate(texts.waiting.elsewhereFolders, {
      n: formatCount(count),
    });
  return formatTemplate(
    plural(count, texts.waiting.elsewhereOne, texts.waiting.elsewhereMany),
    { folder },
  );
}

// The card's clock ticks on whole seconds, and only when the card draws something else then.
const CLOCK_MS = 1_000;

// One client's pending notice: a countdown, pause and send-now, and its files.
export function WaitingBatchCard(props: WaitingBatchCardProps) {
  const { batch, showClient, sending, onMessage } = props;
  const { rows, more, below = 0, elsewhere } = props.rows;
  const sendNow = useRef<HTMLButtonElement>(null);
  const now = useClockUntilChange(
    (at) => cardChangesAt(batch, sending, at, deviceWidth(sendNow.current)),
    CLOCK_MS,
  );
  const s = cardState(batch, rows, sending, now);
  const pace = Math.abs(
    s.progress - cardState(batch, rows, sending, now - CLOCK_MS).progress,
  );
  const headingId = props.headingId ?? s.headingId;
  const run = (command: string, path: string) =>
    invoke(command, { path }).catch((failure) =>
      onMessage(failureMessage(failure)),
    );
  const title = showClient
    ? formatTemplate(texts.waiting.titleClient, { client: s.client })
    : texts.waiting.title;
  return (
    <section className="batch-card" aria-labelledby={headingId}>
      <div className="batch-header">
        <div className="batch-text">
          <h2 id={headingId} className="batch-title">
            {title}
          </h2>
          <p className="batch-status">{s.statusLine}</p>
        </div>
        {batch && !s.paused && !s.going && (
          <button
            type="button"
            className="batch-pause"
            onClick={() => props.onPause(batch)}
          >
            <ActionIcon name="pause" size={14} />
            {texts.waiting.pause}
          </button>
        )}
        {batch && (
          <SendNowButton
            button={sendNow}
            progress={s.progress}
            pace={pace}
            going={s.going}
            onClick={() => props.onSendNow(batch)}
          />
        )}
      </div>
      {rows.map(({ path, file, arrival, problem }) =>
        file ? (
          <FileRow
            key={file.fileId}
            id={"waiting-" + file.fileId}
            name={baseName(path)}
            secondary={joinPresent([trailOf(path), file.addedBy])}
            status={problem ?? s.rowStatus}
            time={file.addedAt ? props.timeOf(file.addedAt) : ""}
            onOpen={() => void run("open_synced_file", path)}
            onReveal={() => void run("reveal_synced_file", path)}
            onExclude={
              s.going || !batch
                ? undefined
                : () => props.onExclude(batch, file.fileId)
            }
            onDelete={s.going ? undefined : () => props.onDelete(path)}
          />
        ) : (
          <FileRow
            key={path}
            id={"waiting-" + path}
            name={baseName(path)}
            secondary={trailOf(path)}
            status={arrival}
            onOpen={() => void run("open_synced_file", path)}
            onReveal={() => void run("reveal_synced_file", path)}
            onDelete={s.going ? undefined : () => props.onDelete(path)}
          />
        ),
      )}
      {more > 0 && (
        <p className="batch-more">
          {plural(more, texts.waiting.moreOne, texts.waiting.moreMany)}
        </p>
      )}
      {below > 0 && (
        <p className="batch-more">
          {plural(below, texts.waiting.belowOne, texts.waiting.belowMany)}
        </p>
      )}
      {elsewhere && elsewhere.count > 0 && (
        <p className="batch-more batch-elsewhere">
          {elsewhere.path !== null && props.onOpenFolder ? (
            <button
              type="button"
              className="batch-more-link"
              onClick={() => props.onOpenFolder?.(elsewhere.path!)}
            >
              {elsewhereText(elsewhere)}
            </button>
          ) : (
            elsewhereText(elsewhere)
          )}
        </p>
      )}
    </section>
  );
}
