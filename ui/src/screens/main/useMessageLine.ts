import { useCallback, useEffect, useState } from "react";

const SHOWN_MS = 5_000;

// One message at a time, gone 5 s after it was set; the same text again does not extend it.
export function useMessageLine(): [
  string | null,
  (text: string | null) => void,
] {
  const [message, setMessage] = useState<string | null>(null);
  useEffect(() => {
    if (message === null) return;
    const timer = setTimeout(() => setMessage(null), SHOWN_MS);
    return () => clearTimeout(timer);
  }, [message]);
  const show = useCallback((text: string | null) => setMessage(text), []);
  return [message, show];
}
