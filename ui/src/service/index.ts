// The page's client of the service.
export * from "./errors";
export * from "./records";
export * from "./endpoints";
export {
  login,
  logout,
  hasSession,
  getAccessToken,
  LOGIN_REFUSED,
  ACCOUNT_SUSPENDED,
} from "./session";
export { SERVICE_BASE, isAdmittedBase } from "./base";
