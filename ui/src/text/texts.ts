// Every text the page shows, in Catalan, addressed by key path (texts.notify.sendNowTitle).
// Typographic characters are part of the texts: ’ … « » ·.
export const texts = {
  appName: "Durnavel Sync",
  common: {
    loading: "Carregant…",
    cancel: "Cancel·la",
    back: "Enrere",
    next: "Següent",
    retry: "Torna-ho a provar",
    save: "Desa",
    close: "Tanca",
    error: "No s’ha pogut completar l’operació. Torna-ho a provar.",
  },
  login: {
    subtitle: "Entra amb el teu compte de Durnavel",
    emailLabel: "Correu electrònic",
    emailPlaceholder: "nom@gestoria.cat",
    passwordLabel: "Contrasenya",
    passwordPlaceholder: "La teva contrasenya",
    submit: "Inicia la sessió",
    error: "No s’ha pogut iniciar la sessió. Torna-ho a provar.",
    keyringLocked:
      "El clauer del sistema està bloquejat. Desbloqueja’l i torna-ho a provar.",
    keyringNoAnswer:
      "El clauer del sistema no respon. Espera un moment i torna-ho a provar.",
  },
  setup: {
    welcomeTitle: "Et donem la benvinguda",
    welcomeBody:
      "Aquesta aplicació mantindrà la teva carpeta d’empreses sincronitzada automàticament. Només has de triar on vols desar-la.",
    welcomeStart: "Comença",
    switchAccount: "No ets tu? Canvia de compte",
    pickFolderTitle: "Tria una carpeta",
    pickFolderBody:
      "Aquí es desaran les carpetes de les empreses. Pots deixar la que et proposem.",
    pickFolderButton: "Tria la carpeta…",
    folderOpenNote:
      "Altres usuaris d’aquest ordinador poden obrir aquesta carpeta. En continuar, només hi podràs entrar tu.",
    folderStaysOpenNote:
      "Altres usuaris d’aquest ordinador poden obrir aquesta carpeta i Durnavel Sync no la pot tancar: hi podran veure els documents de les empreses. Si vols que només hi entris tu, tria’n una altra.",
    settingUpTitle: "Ho estem configurant…",
    settingUpBody:
      "Un moment, estem preparant el teu ordinador. No tanquis l’aplicació.",
    doneTitle: "Ja està tot a punt!",
    doneBody:
      "Pots tancar aquesta finestra: la sincronització continua en segon pla.",
    doneButton: "Obre Durnavel Sync",
    deviceNameLabel: "Nom d’aquest ordinador",
  },
  status: {
    changePath: "Canvia la ubicació de la carpeta",
    changePathMoves:
      "Els fitxers de la carpeta es mouran a la nova ubicació. Mentre es moguin, la sincronització quedarà aturada.",
    changePathProgress: "S’estan movent els fitxers: {n} de {total}",
    changePathComparing: "S’estan comparant els fitxers: {n} de {total}",
    changePathSavedCarried:
      "Fitxers desats mentre es movia la carpeta, i portats també a la nova ubicació: {n}.",
    changePathSavedKept:
      "Fitxers desats mentre es movia la carpeta que no s’han pogut portar a la nova ubicació, perquè ja hi tenia un fitxer amb el mateix nom: {n}. Continuen a {place}.",
    changePathOpenNote:
      "Altres usuaris d’aquest ordinador poden obrir la carpeta triada. En continuar, només hi podràs entrar tu.",
    changePathStaysOpenNote:
      "Altres usuaris d’aquest ordinador poden obrir la carpeta triada i Durnavel Sync no la pot tancar: hi podran veure els documents de les empreses. Si vols que només hi entris tu, tria’n una altra.",
    ignoreRules: "Fitxers a ignorar",
    ignoreRulesHelp:
      "Un patró per línia. Aquests fitxers no es sincronitzaran.",
    quit: "Surt i atura la sincronització",
    quitConfirmTitle: "Vols sortir de Durnavel Sync?",
    quitConfirmBody:
      "La sincronització s’aturarà fins que tornis a obrir l’aplicació.",
  },
  settings: {
    title: "Configuració",
    deviceName: "Nom d’aquest ordinador",
    deviceNameHelp: "Amb aquest nom apareix el teu ordinador a Durnavel.",
    deviceNameEdit: "Canvia",
    launchOnLogin: "Obre l’aplicació en iniciar sessió",
    account: "Compte",
    logout: "Tanca la sessió",
    logoutConfirmTitle: "Tancar la sessió?",
    logoutConfirmBody:
      "Hauràs de tornar a entrar amb el teu compte de Durnavel.",
    reconfigure: "Torna a configurar aquest ordinador",
    reconfigureButton: "Reconfigura",
    reconfigureConfirmTitle: "Tornar a configurar aquest ordinador?",
    reconfigureConfirmBody:
      "S’esborrarà la configuració actual i tornaràs a la posada en marxa. Els teus fitxers no s’esborraran, però es tornaran a indexar.",
    version: "Versió",
    checkUpdates: "Comprova si hi ha actualitzacions",
    upToDate: "Tens l’última versió",
    openSyncthing: "Obre el panell de Syncthing",
    folder: "Carpeta d’empreses",
    sync: "Sincronització",
    device: "Aquest ordinador",
    app: "Aplicació",
    advanced: "Opcions avançades",
    location: "Ubicació",
    pickLocationTitle: "Tria la nova ubicació de la carpeta",
    newLocation: "Nova ubicació:",
    ignoreRefused:
      "No s’ha desat la llista: el patró «{pattern}» no és vàlid. Es manté la llista anterior.",
    ignoreRefusedUnnamed:
      "No s’ha desat la llista: té un patró que no és vàlid. Es manté la llista anterior.",
    ignoreLineRefused: "El patró «{pattern}» de la línia {n} no és vàlid.",
    ignoreListUnreadable:
      "Aquesta llista no es pot llegir. Revisa-la i desa-la.",
    ignoreGoToLine: "Ves a la línia",
  },
  nav: {
    recents: "Activitat",
    settings: "Configuració",
    openFolder: "Obre la carpeta",
    clients: "Clients",
    filterClients: "Cerca un client",
    noClients: "Encara no hi ha cap carpeta.",
    noMatch: "Cap client coincideix.",
  },
  sync: {
    notSetUp: "Pendent de configurar",
    starting: "Iniciant…",
    paused: "En pausa",
    pausedHint: "Els fitxers no es mouen fins que la reprenguis.",
    connecting: "Connectant…",
    offline: "Sense connexió",
    offlineHint: "Els canvis s’enviaran quan tornis a tenir connexió.",
    problemsOne: "1 fitxer amb problemes",
    problemsMany: "{n} fitxers amb problemes",
    problemsHint: "Revisa’ls a la carpeta.",
    stopped: "Carpeta aturada",
    stoppedIgnores: "Revisa els fitxers a ignorar a Configuració.",
    stoppedFolderMissing: "No es troba la carpeta d’empreses.",
    stoppedFolderMovedTo:
      "No es troba la carpeta d’empreses. Els fitxers són a {place}.",
    stoppedMarkerMissing:
      "Falta la carpeta oculta .stfolder de la carpeta d’empreses.",
    missingOne:
      "Falta 1 fitxer a la carpeta d’empreses. Quan hi torni a ser, la sincronització continuarà.",
    missingMany:
      "Falten {n} fitxers a la carpeta d’empreses. Quan hi tornin a ser, la sincronització continuarà.",
    missingMovedOne:
      "Falta 1 fitxer a la carpeta d’empreses: és a {place}. Quan hi torni a ser, la sincronització continuarà.",
    missingMovedMany:
      "Falten {n} fitxers a la carpeta d’empreses: són a {place}. Quan hi tornin a ser, la sincronització continuarà.",
    stoppedFolderReplaced:
      "Al lloc de la carpeta d’empreses hi ha una altra carpeta, sense {n} dels seus fitxers. S’ha aturat perquè no s’esborrin a l’oficina.",
    stoppedDiskFull: "No queda espai al disc: allibera’n una mica.",
    stoppedOther: "El motor de sincronització l’ha aturada.",
    checkAgain: "Torna-ho a provar",
    syncing: "Sincronitzant",
    remainingOne: "Falta 1 fitxer",
    remainingMany: "Falten {n} fitxers",
    upToDate: "Tot al dia",
    checkedNow: "Comprovat ara mateix",
    checkedAgo: "Comprovat fa {n} min",
    pause: "Posa en pausa",
    resume: "Reprèn",
  },
  recents: {
    title: "Activitat",
    today: "Avui",
    yesterday: "Ahir",
    empty: "Encara no hi ha activitat",
    emptyHint:
      "Quan s’afegeixi un fitxer a la carpeta d’empreses, apareixerà aquí.",
    retention: "Els últims 30 dies.",
    loadMore: "Carrega’n més",
    loadError: "No s’ha pogut carregar l’activitat.",
    system: "Sistema",
  },
  file: {
    syncError: "No s’ha pogut sincronitzar",
    conflict: "Hi ha dues versions",
    noticeError: "Error en l’avís",
    notNotified: "Sense avís",
    noClient: "Sense client",
    downloading: "Baixant…",
    uploading: "Pujant…",
    queued: "En espera",
    waitingUpload: "S’enviarà en connectar",
    scheduled: "S’enviarà aviat",
    sending: "Enviant-se",
    sent: "Enviat",
    delivered: "Notificat",
    mailOff: "Avisos desactivats",
    backlog: "Sense avís",
    synced: "Al dia",
    modified: "Modificat",
    deleted: "Eliminat",
    open: "Obre",
    reveal: "Mostra a la carpeta",
    notifyAgain: "Avisa el client",
    incoming: "Arribant del servidor",
    sendNow: "Envia ara",
    delete: "Elimina",
    held: "En pausa",
    exclude: "Treu de l’enviament",
    syncPaused: "Sincronització en pausa",
  },
  privacy: {
    folderClosed:
      "Altres usuaris d’aquest ordinador podien obrir la carpeta d’empreses. Ara només hi pots entrar tu.",
    understood: "D’acord",
  },
  update: {
    ready: "Hi ha una versió nova",
    readyHint: "S’instal·larà quan tanquis la finestra.",
    restart: "Reinicia ara",
  },
  notify: {
    title: "Avisar el client",
    body: "S’enviarà un correu sobre «{name}» a:",
    loading: "Comprovant a qui s’enviarà…",
    send: "Envia l’avís",
    sentOne: "Avís enviat a 1 persona.",
    sentMany: "Avís enviat a {n} persones.",
    noRecipients: "Aquest client no té cap persona amb un correu vàlid.",
    inProgress:
      "Ja s’està enviant un avís a aquest client. Torna-ho a provar d’aquí a un moment.",
    notEligible: "Aquest fitxer ja s’ha avisat o està a punt de fer-ho.",
    failed:
      "No s’ha pogut confirmar l’enviament. Comprova si ha arribat abans de tornar-ho a provar.",
    sendNowTitle: "Enviar l’avís ara?",
    sendNowSent: "Avís enviat.",
    sendNowFailed:
      "No s’ha pogut enviar ara. Es tornarà a provar sol d’aquí a uns minuts.",
    sendNowNothing: "Ja no hi havia res pendent d’enviar.",
    sendNowBodyOne:
      "El client rebrà ara el correu amb el fitxer nou, sense esperar.",
    sendNowBodyMany:
      "El client rebrà ara el correu amb els {n} fitxers nous, sense esperar.",
    notSent: {
      no_members: "No s’ha enviat: el client no té ningú a qui avisar.",
      notifications_disabled:
        "No s’ha enviat: els avisos als clients estan desactivats.",
      all_invalid_emails:
        "No s’ha enviat: cap adreça de correu del client és vàlida.",
      send_failed:
        "No s’ha pogut enviar el correu. Torna-ho a provar amb «Avisa el client».",
      all_deleted: "No s’ha enviat: els fitxers ja no hi són.",
      other: "No s’ha enviat el correu.",
    },
  },
  folder: {
    empty: "Aquesta carpeta és buida",
    emptyHint: "Arrossega fitxers aquí per afegir-los.",
    dropHere: "Deixa anar per copiar-ho a «{name}»",
    copiedOne: "1 fitxer copiat a «{name}».",
    copiedMany: "{n} fitxers copiats a «{name}».",
    loadError: "No s’ha pogut llegir la carpeta.",
    items: "{n} elements",
    itemsOne: "1 element",
    syncPaused:
      "La sincronització està en pausa: els fitxers nous no surten d’aquest ordinador ni s’avisa ningú.",
  },
  waiting: {
    at: "cap a les {time}",
    atDay: "el {date} cap a les {time}",
    title: "Per enviar al client",
    titleClient: "Per enviar a {client}",
    leaves: "S’enviarà {when}",
    inClock: "d’aquí a {time}",
    sendingNow: "S’està enviant…",
    sendingButton: "Enviant…",
    progressLabel: "Temps fins a l’enviament automàtic",
    pause: "Pausa",
    paused: "En pausa. Sortirà en prémer «Envia ara», o {when}.",
    pausedNoTime: "En pausa. Sortirà en prémer «Envia ara».",
    soon: "aviat",
    moreOne: "I 1 fitxer més",
    moreMany: "I {n} fitxers més",
    belowOne: "I 1 fitxer més, a la llista de sota",
    belowMany: "I {n} fitxers més, a la llista de sota",
    elsewhereOne: "1 fitxer a «{folder}»",
    elsewhereMany: "{n} fitxers a «{folder}»",
    elsewhereFolders: "{n} fitxers en altres carpetes",
    preparing: "Preparant l’enviament…",
    pauseFailed: "No s’ha pogut posar en pausa.",
    excluded: "Ja no s’enviarà aquest fitxer.",
    excludeFailed: "No s’ha pogut treure de l’enviament.",
  },
  delete: {
    titleOne: "Vols eliminar «{name}»?",
    titleMany: "Vols eliminar {n} fitxers?",
    bodyOne:
      "S’eliminarà d’aquest ordinador i de tots els de la gestoria, i el client ja no el veurà. En aquest ordinador quedarà a la Paperera.",
    body: "S’eliminaran d’aquest ordinador i de tots els de la gestoria, i el client ja no els veurà. En aquest ordinador quedaran a la Paperera.",
    confirm: "Elimina",
    doneOne: "Fitxer eliminat.",
    doneMany: "{n} fitxers eliminats.",
  },
  selection: {
    countOne: "1 fitxer seleccionat",
    countMany: "{n} fitxers seleccionats",
    move: "Mou a…",
    delete: "Elimina",
    clear: "Treu la selecció",
  },
  move: {
    title: "On els vols moure?",
    titleOne: "On el vols moure?",
    here: "Mou aquí",
    empty: "No hi ha cap carpeta aquí dins.",
    sameFolder: "Ja són en aquesta carpeta.",
    sameFolderOne: "Ja és en aquesta carpeta.",
    otherClient:
      "Passaran a ser de {client}: rebrà l’avís d’aquests documents.",
    otherClientOne:
      "Passarà a ser de {client}: rebrà l’avís d’aquest document.",
    doneOne: "Fitxer mogut.",
    doneMany: "{n} fitxers moguts.",
    failed: "No s’han pogut moure. No s’ha canviat res.",
  },
} as const;

export type Texts = typeof texts;
