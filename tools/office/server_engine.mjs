// The office's file server: a real syncthing that owns the companies folder and shares it with every
// computer that the office has accepted. The service's server identity is this engine's.
import { mkdirSync } from "node:fs";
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
  // engine: { home, guiPort, apiKey, listenPort }; folder: { folderId, folderLabel, path }
  constructor(engine, folder) {
    this.syncthing = new Syncthing(engine);
    this.folder = folder;
  }

  get deviceId() {
    return this.syncthing.deviceId;
  }

  get addresses() {
    return [`tcp://127.0.0.1:${this.syncthing.listenPort}`];
  }

  // Starts the engine and brings its configuration in line with the office's records: every accepted
  // device known, the folder shared with each of them.
  async start(devices) {
    mkdirSync(this.folder.path, { recursive: true });
    await this.syncthing.start();
    for (const device of devices) await this.putDevice(device.syncthingId, device.name);
    await this.shareFolder(devices.map((d) => d.syncthingId));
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
    return this.syncthing.stop();
  }

  killNow() {
    this.syncthing.killNow();
  }
}
