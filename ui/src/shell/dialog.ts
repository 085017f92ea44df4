// Placeholder with the agreed signature until the shell's dialog facility lands in this folder.
export interface OpenDialogOptions {
  directory?: boolean;
  multiple?: boolean;
  defaultPath?: string;
  title?: string;
}

export async function open(
  _options?: OpenDialogOptions,
): Promise<string | string[] | null> {
  throw "dialog facility unavailable";
}
