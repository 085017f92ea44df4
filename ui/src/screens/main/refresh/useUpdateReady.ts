import { useEffect, useState } from "react";
import { subscribe } from "./subscribe";

// Set by the first "update:ready" while the main screen lives; never cleared.
export function useUpdateReady(): boolean {
  const [ready, setReady] = useState(false);
  useEffect(() => subscribe("update:ready", () => setReady(true)), []);
  return ready;
}
