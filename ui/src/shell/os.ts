// Placeholder with the agreed signature until the shell's operating-system facility lands in this folder.
export async function hostname(): Promise<string | null> {
  throw "os facility unavailable";
}
