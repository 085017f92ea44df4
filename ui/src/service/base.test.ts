import { describe, expect, it } from "vitest";
import { isAdmittedBase, normaliseBase } from "./base";

describe("service base", () => {
  it.each([
    ["https://api.durnavel.cat/api/v2", true],
    ["https://api.durnavel.cat:443/api/v2", true],
    ["https://api.durnavel.cat:8443/api/v2", false],
    ["http://localhost:8741/api/v2", true],
    ["http://localhost/api/v2", true],
    ["http://127.0.0.1:8741/api/v2", false],
    ["http://[::1]:8741/api/v2", false],
    ["http://api.durnavel.cat/api/v2", false],
    ["https://user:pw@api.durnavel.cat/api/v2", false],
    ["ftp://localhost/api/v2", false],
    ["not a url", false],
    ["", false],
  ])("%s admitted: %s", (base, admitted) => {
    expect(isAdmittedBase(base)).toBe(admitted);
  });

  it("drops one trailing slash", () => {
    expect(normaliseBase("https://a.cat/api/v2/")).toBe("https://a.cat/api/v2");
    expect(normaliseBase("https://a.cat/api/v2//")).toBe("https://a.cat/api/v2/");
  });
});
