// Marks an element as a handle that moves the window when pressed and dragged (the shell's window dragging).
export const dragRegion = { "data-drag-region": "" } as const;
