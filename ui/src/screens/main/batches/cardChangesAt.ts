// When a waiting card's drawing next changes by time alone. The card's clock wakes then, not every second:
// a countdown under an hour changes each second, but one told as "cap a les 17:30" changes only when it
// comes within the hour or the day turns, and the send-now fill of a batch that collects for hours moves a
// device pixel every minute or so. Every other change (a new answer, a send starting or ending) comes with
// new inputs, which the card draws at once.
import type { WaitingBatch } from "../../../service/records";
import { parseInstant } from "../../../text/format";

const HOUR_MS = 3_600_000;
// The fill's share is told to assistive technology in whole percent.
const PERCENT = 100;

// The next local midnight after `now`: an absolute due phrase names the day unless it is today.
function nextMidnight(now: number): number {
  const date = new Date(now);
  date.setHours(24, 0, 0, 0);
  return date.getTime();
}

// The first instant after `now` at which `share` (growing linearly from `start` to `due`) crosses the next
// rounding boundary of a scale of `levels` steps (the share is drawn and told as Math.round(share × levels)).
function nextLevelAt(
  start: number,
  span: number,
  now: number,
  levels: number,
): number {
  const share = (now - start) / span;
  const level = Math.round(share * levels);
  for (let next = level + 0.5; ; next += 1) {
    const at = Math.ceil(start + (span * next) / levels);
    if (at > now) return at;
  }
}

// When the fill, drawn by whole device pixels of a button `widthDevicePx` wide and told in whole percent,
// next changes. A button not yet laid out draws the share as it is: then every instant changes it.
export function fillChangesAt(
  startedAt: number,
  dueAt: number,
  now: number,
  widthDevicePx: number,
): number {
  if (Number.isNaN(startedAt) || Number.isNaN(dueAt) || now >= dueAt)
    return Number.POSITIVE_INFINITY;
  if (now < startedAt) return startedAt;
  if (!(widthDevicePx > 0)) return now + 1;
  const span = Math.max(1, dueAt - startedAt);
  return Math.min(
    nextLevelAt(startedAt, span, now, widthDevicePx),
    nextLevelAt(startedAt, span, now, PERCENT),
  );
}

// The first instant after `now` at which the card of `batch` draws something else with the same inputs,
// or infinity when only new inputs can change it (no batch, a batch going out, a due time that does not
// parse).
export function cardChangesAt(
  batch: WaitingBatch | null | undefined,
  sending: boolean,
  now: number,
  widthDevicePx: number,
): number {
  let next = Number.POSITIVE_INFINITY;
  const soonest = (at: number) => {
    if (at > now && at < next) next = at;
  };
  if (!batch) return next;
  const pausedUntil = parseInstant(batch.pausedUntil);
  const due = parseInstant(batch.dueAt);
  if (pausedUntil > now) {
    soonest(pausedUntil);
    soonest(nextMidnight(now));
    return next;
  }
  if (sending || !(due > now)) return next;
  const remaining = due - now;
  if (remaining < HOUR_MS) {
    // The countdown shows whole seconds rounded up: it changes each time `remaining` passes a whole second.
    soonest(due - (Math.ceil(remaining / 1000) - 1) * 1000);
  } else {
    soonest(due - HOUR_MS + 1);
    soonest(nextMidnight(now));
  }
  soonest(due);
  soonest(
    fillChangesAt(parseInstant(batch.startedAt), due, now, widthDevicePx),
  );
  return next;
}
