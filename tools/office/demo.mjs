// The demo office: its two accounts, its clients, and the records a first run starts with, so that every
// screen has something to show. The passwords are demo values printed at start; this office holds no real
// data.
import { mkdirSync, writeFileSync, existsSync } from "node:fs";
import { join } from "node:path";

export const ACCOUNTS = [
  {
    _id: "acc-anna",
    email: "anna@gestoria-demo.test",
    password: "durnavel-demo",
    name: "Anna Vidal",
    status: "active",
  },
  {
    _id: "acc-pere",
    email: "pere@gestoria-demo.test",
    password: "durnavel-demo",
    name: "Pere Soler",
    status: "suspended",
  },
];

export const FOLDER = { folderId: "durnavel-empreses", folderLabel: "EMPRESES" };

export const WORKSPACES = [
  {
    _id: "ws-fusteria-puig",
    name: "Fusteria Puig SL",
    contacts: [{ name: "Marta Puig", email: "marta@fusteriapuig.test" }],
  },
  {
    _id: "ws-forn-sala",
    name: "Forn Sala",
    contacts: [
      { name: "Jordi Sala", email: "jordi@fornsala.test" },
      { name: "Laia Roca", email: "laia@fornsala.test" },
    ],
  },
  { _id: "ws-taller-mas", name: "Taller Mas", contacts: [] },
];

// The workspace whose folder holds a folder-relative path ("/Client/…"), or undefined.
export function workspaceOfPath(path) {
  const client = String(path).split("/")[1];
  return WORKSPACES.find((w) => w.name === client);
}

// Each demo file with its notification: announced and delivered, waiting in its client's batch, or left
// from before the office notified its clients (backlog).
const SEED_FILES = [
  { path: "/Fusteria Puig SL/Model 303 - 3T.txt", text: "Autoliquidació de l'IVA, tercer trimestre.\n", notice: "delivered" },
  { path: "/Fusteria Puig SL/Nòmines/Nòmina octubre.txt", text: "Resum de nòmines d'octubre.\n", notice: "waiting" },
  { path: "/Forn Sala/Balanç de situació.txt", text: "Balanç de situació a 30 de setembre.\n", notice: "waiting" },
  { path: "/Taller Mas/Contracte de lloguer.txt", text: "Contracte de lloguer del local.\n", notice: "backlog" },
];

// Writes the demo files into the companies folder (those that are missing) and answers the records of a
// new office: file records, their events, and the batches of the files that wait to be sent.
export function seedOffice(folderPath, newId, now = Date.now()) {
  const iso = (msAgo) => new Date(now - msAgo).toISOString();
  const files = {};
  const fileEvents = [];
  const waiting = [];
  SEED_FILES.forEach(({ path, text, notice }, index) => {
    const onDisk = join(folderPath, ...path.split("/").filter(Boolean));
    mkdirSync(join(onDisk, ".."), { recursive: true });
    if (!existsSync(onDisk)) writeFileSync(onDisk, text);
    const fileId = newId("file");
    const addedAt = iso((index + 1) * 3600_000);
    const addedBy = ACCOUNTS[0].name;
    const workspaceId = workspaceOfPath(path)?._id;
    const notification = {
      delivered: { state: "notified", backlog: false },
      waiting: { state: "pending", backlog: false },
      backlog: { state: "not_notified", reason: "backlog", backlog: true },
    }[notice];
    const delivered = [
      { key: "sent", timestamp: addedAt },
      { key: "delivered", timestamp: addedAt },
    ];
    files[path] = {
      fileId,
      workspaceId,
      addedAt,
      addedBy,
      notification,
      emails: notice === "delivered" ? [{ statuses: delivered }] : [],
    };
    if (notice === "waiting")
      waiting.push({
        workspaceId,
        startedAt: addedAt,
        dueAt: new Date(now + 2 * 3600_000).toISOString(),
        files: [{ fileId, path, addedBy, addedAt }],
      });
    fileEvents.push({
      identifier: newId("evt"),
      action: "added",
      fileId,
      filePath: path,
      fileName: path.split("/").pop(),
      createdAt: addedAt,
      workspaceId,
      actorName: addedBy,
    });
  });
  return { files, fileEvents, waiting };
}
