// Placeholder with the agreed signature until the shell's HTTP facility lands in this folder.
export interface HttpInit {
  method?: string;
  headers?: Record<string, string> | [string, string][];
  body?: string | Uint8Array;
}

export async function httpFetch(
  _url: string,
  _init?: HttpInit,
): Promise<Response> {
  throw "http facility unavailable";
}
