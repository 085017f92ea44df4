// Placeholder with the agreed signatures until the shell's path facility lands in this folder.
export async function documentDir(): Promise<string> {
  throw "path facility unavailable";
}

export async function join(..._parts: string[]): Promise<string> {
  throw "path facility unavailable";
}
