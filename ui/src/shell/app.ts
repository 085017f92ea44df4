import { invoke } from "./bridge";

// The application's version ("0.11.1") and product name.
export const getVersion = () => invoke<string>("plugin:app|version");
export const getName = () => invoke<string>("plugin:app|name");
