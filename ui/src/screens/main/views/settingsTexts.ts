// Settings texts that the shared table does not hold yet.
export const settingsTexts = {
  // Without the engine's marker at the new place the folder stays stopped on an error, whatever it holds:
  // it never takes a missing file there for a deletion to pass on to the server.
  movedPaused:
    "La carpeta queda en pausa. Mou-hi tot el contingut de la ubicació anterior, també la carpeta oculta .stfolder, i després reprèn la sincronització.",
} as const;
