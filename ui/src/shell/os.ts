import { invoke } from "./bridge";

// This computer's host name, or null when the system has none to give.
export const hostname = () => invoke<string | null>("plugin:os|hostname");
