// The office registers what happens in its companies folder, as the service does for the files that reach
// its file server: each new, changed or removed file becomes a file event; a new file in a client's folder
// gets a file record of that client's workspace and joins the batch waiting to be sent to the client.
import { workspaceOfPath } from "./demo.mjs";
import { leaveBatches, scheduleFile } from "./notifications.mjs";

// How long after a reported move the file server's report of the moved file is taken as that move.
export const MOVE_REPORT_MS = 10 * 60_000;

// Applies one change of a file to the office's records. change: { path (folder-relative, NFC), exists,
// actorName }; context: { now (ms), newId (prefix) }. A file that arrives where a reported move put it was
// already carried over by the move: it makes no event.
export function registerChange(data, { path, exists, actorName }, { now, newId }) {
  const record = data.files[path];
  const movedAt = data.movedIn?.[path];
  if (exists && movedAt !== undefined) {
    delete data.movedIn[path];
    if (record && now - movedAt < MOVE_REPORT_MS) return;
  }
  if (!exists && !record) return;
  const at = new Date(now).toISOString();
  const workspaceId = workspaceOfPath(path)?._id;
  const action = !exists ? "deleted" : record ? "modified" : "added";
  const fileId = record?.fileId ?? newId("file");
  if (action === "added") {
    data.files[path] = { fileId, workspaceId, addedAt: at, addedBy: actorName, emails: [] };
    scheduleFile(data, path, now);
  } else if (action === "deleted") {
    delete data.files[path];
    leaveBatches(data, [path]);
  }
  data.fileEvents.push({
    identifier: newId("evt"),
    action,
    fileId,
    filePath: path,
    fileName: path.split("/").pop(),
    createdAt: at,
    workspaceId,
    actorName,
    ...(action === "deleted" && record.emails?.length && { notifications: record.emails }),
  });
}

// Follows the engine's index updates of the folder and hands over the names (engine-relative,
// "/"-separated) of the items that changed, until `running()` turns false. It begins once the start's scan
// is over, so that what the folder already held is not reported as changed.
export async function followFolder(syncthing, folderId, onNames, running) {
  const status = `/rest/db/status?folder=${encodeURIComponent(folderId)}`;
  for (let tries = 0; tries < 120 && running(); tries++) {
    if ((await syncthing.rest("GET", status).catch(() => null))?.state === "idle") break;
    await new Promise((r) => setTimeout(r, 250));
  }
  // A filtered subscription numbers its own events; its first call opens it and answers at once.
  const subscription = "/rest/events?events=LocalIndexUpdated";
  let since = ((await syncthing.rest("GET", `${subscription}&timeout=0`)) ?? []).reduce(
    (max, e) => Math.max(max, e.id),
    0,
  );
  while (running()) {
    try {
      const events = await syncthing.rest("GET", `${subscription}&since=${since}&timeout=30`, undefined, 45_000);
      for (const event of events ?? []) {
        since = Math.max(since, event.id);
        if (event.data?.folder === folderId && Array.isArray(event.data.filenames)) await onNames(event.data.filenames);
      }
    } catch {
      if (running()) await new Promise((r) => setTimeout(r, 1000));
    }
  }
}
