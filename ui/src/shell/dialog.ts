import { invoke } from "./bridge";

export interface OpenOptions {
  directory?: boolean;
  multiple?: boolean;
  defaultPath?: string;
  title?: string;
}

// The system's picker: the chosen path, the chosen paths (multiple), or null when cancelled.
export const open = (options: OpenOptions = {}) =>
  invoke<string | string[] | null>("plugin:dialog|open", { options });
