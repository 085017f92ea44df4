// Where the service lives: fixed when the page is built. Only an address that the shell's HTTP facility admits
// can be used: HTTPS on its default port, or plain HTTP to the host name "localhost" for a local stand-in.
export const DEFAULT_SERVICE_BASE = "https://api.durnavel.cat/api/v2";

export function normaliseBase(raw: string): string {
  return raw.endsWith("/") ? raw.slice(0, -1) : raw;
}

export function isAdmittedBase(base: string): boolean {
  let url: URL;
  try {
    url = new URL(base);
  } catch {
    return false;
  }
  if (url.username || url.password) return false;
  if (url.protocol === "https:") return url.port === "";
  return url.protocol === "http:" && url.hostname === "localhost";
}

export const SERVICE_BASE = normaliseBase(
  import.meta.env.VITE_SERVICE_BASE || DEFAULT_SERVICE_BASE,
);
