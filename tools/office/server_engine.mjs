// The office's file server: a real syncthing that owns the companies folder and shares it with every
// computer that the office has accepted. The service's server identity is this engine's.
import { mkdirSync, statSync } from "node:fs";
import { join } from "node:path";
import { followFolder } from "./folder_activity.mjs";
import { Syncthing } from "./syncthing.mjs";

// The folder's configuration, shared with this engine and the given devices.
export function companiesFolder({ folderId, folderLabel, path }, ownId, deviceIds) {
  return {
    id: folderId,
    label: folderLabel,
    path,
    type: "sendreceive",
    fsWatcherEnabled: true,
    fsWatcherDelayS: 1,
    rescanIntervalS: 60,
    devices: [ownId, ...deviceIds.filter((id) => id !== ownId)].map((deviceID) => ({ deviceID })),
  };
}

export class ServerEngine {
  // engine: { home, guiPort, apiKey, listenPort }; folder: { folderId, folderLabel, path }; onFileChange
  // ({ path, exists, modifiedBy }) hears of every file of the folder that changes while the engine runs.
  constructor(engine, folder, onFileChange = () => {}) {
    this.syncthing = new Syncthing(engine);
    this.folder = folder;
    this.onFileChange = onFileChange;
    this.generation = 0;
  }

  get deviceId() {
    return this.syncthing.deviceId;
  }

  get addresses() {
    return [`tcp://127.0.0.1:${this.syncthing.listenPort}`];
  }

  // Starts the engine and brings its configuration in line with the office's records (`devices`, kept
  // and read again at every restart): every accepted device known, the folder shared with each of them.
  // An engine that ends by itself is started again, as a file server's supervisor would.
  async start(devices) {
    this.devices = devices;
    mkdirSync(this.folder.path, { recursive: true });
    await this.syncthing.start();
    for (const device of devices) await this.putDevice(device.syncthingId, device.name);
    await this.shareFolder(devices.map((d) => d.syncthingId));
    this.syncthing.exited.then((code) => this.restartAfter(code));
    const generation = ++this.generation;
    followFolder(
      this.syncthing,
      this.folder.folderId,
      (names) => this.reportChanges(names),
      () => !this.stopping && this.generation === generation,
    ).catch((error) => console.error(`office: no longer following the folder: ${error.message}`));
  }

  // Hands over the files among `names` (directories are left out) with who changed them last: the short
  // device ID of the engine's record.
  async reportChanges(names) {
    for (const name of names) {
      let exists = true;
      try {
        if (statSync(join(this.folder.path, name)).isDirectory()) continue;
      } catch {
        exists = false;
      }
      const query = `folder=${encodeURIComponent(this.folder.folderId)}&file=${encodeURIComponent(name)}`;
      const record = await this.syncthing.rest("GET", `/rest/db/file?${query}`).catch(() => null);
      if (record?.global?.type === "FILE_INFO_TYPE_DIRECTORY" || record?.global?.type === 1) continue;
      const path = ("/" + name).normalize("NFC");
      await this.onFileChange({ path, exists, modifiedBy: record?.global?.modifiedBy ?? "" });
    }
  }

  async restartAfter(code) {
    if (this.stopping) return;
    console.error(`office: the file server ended (${code}); starting it again`);
    await new Promise((r) => setTimeout(r, 1000));
    if (this.stopping) return;
    try {
      await this.start(this.devices);
    } catch (error) {
      console.error(`office: the file server does not start again: ${error.message}`);
    }
  }

  // Admits a computer: it becomes a device of this engine and the folder is shared with it. Safe to repeat.
  async admit(syncthingId, name) {
    await this.putDevice(syncthingId, name);
    const current = await this.syncthing.rest(
      "GET",
      `/rest/config/folders/${encodeURIComponent(this.folder.folderId)}`,
    );
    const ids = current.devices.map((d) => d.deviceID);
    if (!ids.includes(syncthingId)) await this.shareFolder([...ids, syncthingId]);
  }

  async rename(syncthingId, name) {
    await this.syncthing.rest("PATCH", `/rest/config/devices/${encodeURIComponent(syncthingId)}`, { name });
  }

  async putDevice(syncthingId, name) {
    await this.syncthing.rest("PUT", `/rest/config/devices/${encodeURIComponent(syncthingId)}`, {
      deviceID: syncthingId,
      name,
      addresses: ["dynamic"],
      autoAcceptFolders: false,
    });
  }

  async shareFolder(deviceIds) {
    const body = companiesFolder(this.folder, this.deviceId, deviceIds);
    await this.syncthing.rest("PUT", `/rest/config/folders/${encodeURIComponent(this.folder.folderId)}`, body);
  }

  stop() {
    this.stopping = true;
    return this.syncthing.stop();
  }

  killNow() {
    this.syncthing.killNow();
  }
}
