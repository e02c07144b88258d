import { describe, expect, it } from "vitest";
import { parseToolJson } from "./tool-json";

describe("parseToolJson", () => {
  it.each([
    ["one line", '{"name":"loja"}', { name: "loja" }],
    ["printed over lines", '{\n  "projects": [\n    "a"\n  ]\n}', { projects: ["a"] }],
    [
      "cut inside a string where a read paused",
      '[{"name":"lo\nja-de-bolos"}]',
      [{ name: "loja-de-bolos" }],
    ],
    ["an escaped line break kept", '{"text":"a\\nb"}', { text: "a\nb" }],
    ["no JSON", "Welcome to GitHub CLI!", undefined],
  ])("%s", (_what, text, value) => {
    expect(parseToolJson(text)).toEqual(value);
  });
});
