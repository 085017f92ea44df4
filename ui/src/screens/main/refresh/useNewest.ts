import { useEffect, useRef, useState } from "react";

// The one rule for answers that come back out of order. Requests of one loader overlap (a poll and an
// event's reload run side by side, a change of what is asked restarts the poll), and each answer arrives
// when it arrives: one is taken only while its component lives and when no answer to a later request was
// taken before it, so a slow old answer never replaces a newer one.
export interface Newest {
  // A new request's ticket.
  ask(): number;
  // The ticket of the last request asked; 0 before any.
  latest(): number;
  // Whether the answer to `ticket` is to be applied; taking it makes it the newest applied.
  take(ticket: number): boolean;
  // Whether the component still lives: what must reach its owner even when late (an expired session).
  lives(): boolean;
}

export function createNewest(lives: () => boolean = () => true): Newest {
  let asked = 0;
  let applied = 0;
  return {
    ask: () => ++asked,
    latest: () => asked,
    take(ticket) {
      if (!lives() || ticket <= applied) return false;
      applied = ticket;
      return true;
    },
    lives,
  };
}

export function useNewest(): Newest {
  const live = useRef(true);
  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);
  const [newest] = useState(() => createNewest(() => live.current));
  return newest;
}
