import { invoke } from "./bridge";

// Start at logon (hidden, with "--minimized").
export const enable = () => invoke<null>("plugin:autostart|enable").then(() => undefined);
export const disable = () => invoke<null>("plugin:autostart|disable").then(() => undefined);
export const isEnabled = () => invoke<boolean>("plugin:autostart|is_enabled");
