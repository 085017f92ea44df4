import { invoke } from "./bridge";

// The user's Documents folder.
export const documentDir = () => invoke<string>("plugin:path|resolve_directory", { directory: "document" });

// The parts joined as the system joins paths.
export const join = (...paths: string[]) => invoke<string>("plugin:path|join", { paths });
