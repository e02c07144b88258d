import { describe, expect, it } from "vitest";
import { isHttpUrl } from "./url";

describe("isHttpUrl", () => {
  it.each([
    ["https://api.velarto.app", true],
    ["http://127.0.0.1:8080", true],
    ["  https://api.velarto.app/api/v1/  ", true],
    ["HTTPS://API.VELARTO.APP", true],
    ["https://localhost", true],
    ["ftp://api.velarto.app", false],
    ["file:///etc/passwd", false],
    ["javascript:alert(1)", false],
    ["velarto://app/index.html", false],
    ["api.velarto.app", false],
    ["/api/v1", false],
    ["https://", false],
    ["https://exa mple.com", false],
    ["", false],
    ["   ", false],
  ])("%j → %s", (text, expected) => {
    expect(isHttpUrl(text)).toBe(expected);
  });
});
