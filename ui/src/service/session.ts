import { apiFetch, type FetchOptions } from "./apiFetch";
import { SERVICE_BASE } from "./base";
import { ApiError, SessionExpiredError } from "./errors";
import {
  clearTokens,
  isExpiring,
  loadTokens,
  saveRenewedTokens,
  saveTokens,
  storedToken,
  toStoredTokens,
} from "./tokens";

export const LOGIN_REFUSED = "Correu o contrasenya incorrectes.";
export const ACCOUNT_SUSPENDED =
  "El teu compte està suspès. Contacta amb l’administrador de Durnavel.";

// Signs in and stores the session. 401 and 403 become fixed texts; tokens stored before stay on failure.
export async function login(email: string, password: string): Promise<void> {
  let answer: unknown;
  try {
    answer = await apiFetch(`${SERVICE_BASE}/auth/login`, {
      method: "POST",
      body: { email, password },
    });
  } catch (error) {
    if (error instanceof ApiError && error.status === 401)
      throw new ApiError(401, LOGIN_REFUSED);
    if (error instanceof ApiError && error.status === 403)
      throw new ApiError(403, ACCOUNT_SUSPENDED);
    throw error;
  }
  await saveTokens(toStoredTokens(answer));
}

export async function hasSession(): Promise<boolean> {
  const tokens = await loadTokens();
  if (!tokens) return false;
  return (
    !isExpiring(storedToken(tokens, "refreshToken")) ||
    !isExpiring(storedToken(tokens, "accessToken"))
  );
}

// The renewal that spent a refresh token. Every caller that finds the same refresh token shares its outcome,
// also one that read the pair just before the renewal stored the new one: the service rotates refresh tokens,
// so spending one twice would end the session.
let renewal: { spent: string; result: Promise<string> } | null = null;

// Every service call waits for a renewal it needs: it must end well within a call's own limit.
export const RENEWAL_LIMIT_MS = 15_000;

async function renew(refreshToken: string): Promise<string> {
  let answer: unknown;
  try {
    answer = await apiFetch(`${SERVICE_BASE}/auth/refresh`, {
      bearer: refreshToken,
      timeoutMs: RENEWAL_LIMIT_MS,
    });
  } catch (error) {
    if (
      error instanceof ApiError &&
      (error.status === 401 || error.status === 403)
    ) {
      await clearTokens();
      throw new SessionExpiredError();
    }
    throw error;
  }
  const tokens = toStoredTokens(answer);
  await saveRenewedTokens(tokens);
  return tokens.accessToken.token;
}

// A usable access token, renewing the pair when it is about to expire.
export async function getAccessToken(): Promise<string> {
  const tokens = await loadTokens();
  if (!tokens) throw new SessionExpiredError();
  const access = storedToken(tokens, "accessToken");
  if (!isExpiring(access)) return access.token;
  const refresh = storedToken(tokens, "refreshToken");
  if (renewal && renewal.spent === refresh.token) return renewal.result;
  if (isExpiring(refresh)) {
    await clearTokens();
    throw new SessionExpiredError();
  }
  const result = renew(refresh.token);
  const current = { spent: refresh.token, result };
  renewal = current;
  // A failed renewal is not remembered, so that a later caller may try again with the same token.
  result.catch(() => {
    if (renewal === current) renewal = null;
  });
  return result;
}

// One authorised request to the service; a 401 answer ends the session.
export async function authedFetch(
  path: string,
  options: Omit<FetchOptions, "bearer"> = {},
): Promise<unknown> {
  const bearer = await getAccessToken();
  try {
    return await apiFetch(`${SERVICE_BASE}${path}`, { ...options, bearer });
  } catch (error) {
    if (error instanceof ApiError && error.status === 401) {
      await clearTokens();
      throw new SessionExpiredError();
    }
    throw error;
  }
}

// Ends the session at the service as far as it can, and always forgets the stored tokens.
export async function logout(): Promise<void> {
  try {
    const bearer = await getAccessToken();
    await apiFetch(`${SERVICE_BASE}/auth/logout`, { method: "DELETE", bearer });
  } catch {
    // The session ends here whatever the service says.
  }
  await clearTokens();
}

// For tests: forget a remembered renewal.
export function resetRenewalForTests() {
  renewal = null;
}
