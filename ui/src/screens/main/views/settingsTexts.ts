// Settings texts that the shared table does not hold yet.
export const settingsTexts = {
  movedPaused:
    "La carpeta queda en pausa. Mou-hi els fitxers i després reprèn la sincronització.",
} as const;
