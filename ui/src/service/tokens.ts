import { invoke } from "../shell/bridge";

// The session as the credential store keeps it: compact JSON with the keys in this order.
export interface StoredToken {
  token: string;
  expiration: unknown;
}
export interface StoredTokens {
  accessToken: StoredToken;
  refreshToken: StoredToken;
}

// How long before its expiry a token is no longer used.
export const EXPIRY_MARGIN_MS = 30_000;

function tokenOf(
  answer: unknown,
  key: "accessToken" | "refreshToken",
): StoredToken {
  const part = (answer as Record<string, unknown> | null | undefined)?.[key] as
    Record<string, unknown> | undefined;
  if (
    typeof part !== "object" ||
    part === null ||
    typeof part.value !== "string"
  ) {
    throw new Error("the service's answer lacks its tokens");
  }
  return { token: part.value, expiration: part.expiresAt };
}

// Builds the stored pair from a token answer of the service, copying value and expiry unchanged.
export function toStoredTokens(answer: unknown): StoredTokens {
  return {
    accessToken: tokenOf(answer, "accessToken"),
    refreshToken: tokenOf(answer, "refreshToken"),
  };
}

// A token is expiring from 30 s before its expiry on, and when its expiry is not a date-time.
export function isExpiring(
  token: StoredToken,
  now: number = Date.now(),
): boolean {
  const expiration =
    typeof token.expiration === "string"
      ? Date.parse(token.expiration)
      : Number.NaN;
  if (Number.isNaN(expiration)) return true;
  return now >= expiration - EXPIRY_MARGIN_MS;
}

// Reads a token object of a stored pair; a pair without it is not something the page wrote.
export function storedToken(
  tokens: StoredTokens,
  key: "accessToken" | "refreshToken",
): StoredToken {
  const token = (tokens as unknown as Record<string, unknown>)[key];
  if (typeof token !== "object" || token === null)
    throw new Error(`the stored session has no ${key}`);
  return token as StoredToken;
}

// Stores a new session (a sign-in). Rejects with the store's CommandFailure, whose kind tells a locked
// keyring apart.
export async function saveTokens(tokens: StoredTokens): Promise<void> {
  await invoke("tokens_save", { json: JSON.stringify(tokens) });
}

// Stores a renewed pair. The renewal spent the refresh token of the pair stored before, so the native side
// uses this one from now on even while the keyring cannot take it, and writes it once the keyring answers.
export async function saveRenewedTokens(tokens: StoredTokens): Promise<void> {
  await invoke("tokens_save", {
    json: JSON.stringify(tokens),
    keepUnwritten: true,
  });
}

// The stored pair, or null when nothing usable is stored (nothing is said about why).
export async function loadTokens(): Promise<StoredTokens | null> {
  const text = await invoke<string | null>("tokens_load");
  if (typeof text !== "string" || text === "") return null;
  try {
    return JSON.parse(text) as StoredTokens | null;
  } catch {
    return null;
  }
}

export async function clearTokens(): Promise<void> {
  await invoke("tokens_clear");
}
