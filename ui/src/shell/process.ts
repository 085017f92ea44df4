import { invoke } from "./bridge";

// Ends the application (the sync engine is stopped first).
export const exit = (code = 0) => invoke<null>("plugin:process|exit", { code }).then(() => undefined);
