// The office's session tokens: an access token for every authorised call and a refresh token that buys a
// new pair once. Only SHA-256 digests of the tokens are kept (and persisted), so the state file holds
// nothing a reader could sign in with. The clock is injected so that lifetimes can be tested.
import { createHash, randomBytes } from "node:crypto";

const digest = (value) => createHash("sha256").update(value).digest("hex");

export class TokenBook {
  constructor({ now = Date.now, accessSeconds = 900, refreshSeconds = 30 * 86400, records = {} } = {}) {
    this.now = now;
    this.accessSeconds = accessSeconds;
    this.refreshSeconds = refreshSeconds;
    // digest -> { kind: "access" | "refresh", accountId, expiresAt (ms), family }
    this.records = new Map(Object.entries(records));
  }

  setLifetimes({ accessSeconds, refreshSeconds }) {
    if (accessSeconds !== undefined) this.accessSeconds = accessSeconds;
    if (refreshSeconds !== undefined) this.refreshSeconds = refreshSeconds;
  }

  // A new pair for the account; `family` ties the pairs of one sign-in together, so that a sign-out ends
  // every token the session has rotated through.
  issue(accountId, family = randomBytes(8).toString("hex")) {
    this.prune();
    const mint = (kind, seconds) => {
      const value = randomBytes(32).toString("base64url");
      const expiresAt = this.now() + seconds * 1000;
      this.records.set(digest(value), { kind, accountId, expiresAt, family });
      return { value, expiresAt: new Date(expiresAt).toISOString() };
    };
    return {
      accessToken: mint("access", this.accessSeconds),
      refreshToken: mint("refresh", this.refreshSeconds),
    };
  }

  // The record of a live token of the given kind, or null when it is unknown, of the other kind or expired.
  live(kind, value) {
    if (typeof value !== "string" || value === "") return null;
    const record = this.records.get(digest(value));
    if (!record || record.kind !== kind || this.now() >= record.expiresAt) return null;
    return record;
  }

  // Spends a refresh token: it is gone whatever follows, and a live one yields a new pair of the same family.
  rotate(refreshValue) {
    const record = this.live("refresh", refreshValue);
    if (!record) return null;
    this.records.delete(digest(refreshValue));
    return { accountId: record.accountId, tokens: this.issue(record.accountId, record.family) };
  }

  // Ends the session that the access token belongs to.
  revokeSessionOf(accessValue) {
    const record = this.live("access", accessValue);
    if (!record) return false;
    for (const [key, other] of this.records) if (other.family === record.family) this.records.delete(key);
    return true;
  }

  // Makes every live token of the kind (or of both kinds) expire now: a test's way to end sessions mid-use.
  expireAll(kind) {
    const now = this.now();
    for (const record of this.records.values()) {
      if (kind === "all" || record.kind === kind) record.expiresAt = Math.min(record.expiresAt, now);
    }
  }

  prune() {
    const now = this.now();
    for (const [key, record] of this.records) if (now >= record.expiresAt) this.records.delete(key);
  }

  toJSON() {
    this.prune();
    return Object.fromEntries(this.records);
  }
}
