import { listen } from "./bridge";

export interface DragDropEvent {
  type: "enter" | "over" | "drop" | "leave";
  paths?: string[];
  position?: { x: number; y: number };
}

interface DragPayload {
  paths?: string[];
  position?: { x: number; y: number };
}

const TYPES = ["enter", "over", "drop", "leave"] as const;

// Files dragged onto the window, as the shell reports them: enter (paths, position), over (position),
// drop (absolute local paths, position), leave. Resolves with the function that ends all four subscriptions.
export async function onDragDropEvent(handler: (e: DragDropEvent) => void): Promise<() => void> {
  const stops = await Promise.all(
    TYPES.map((type) => listen<DragPayload>(`drag:${type}`, (payload) => handler({ type, ...payload }))),
  );
  return () => stops.forEach((stop) => stop());
}
