import { describe, expect, it } from "vitest";
import { errorText } from "./errors";

class NamedError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "NamedError";
  }
}

const circular: Record<string, unknown> = {};
circular.self = circular;

describe("errorText", () => {
  it.each<[string, unknown, string]>([
    ["an Error gives its message", new Error("falhou"), "falhou"],
    ["a subclass gives its message, not its name", new NamedError("sem rede"), "sem rede"],
    ["a string gives itself", "texto puro", "texto puro"],
    ["an empty string stays empty", "", ""],
    ["an object gives its JSON", { code: 5, msg: "x" }, '{"code":5,"msg":"x"}'],
    ["a number gives its JSON", 42, "42"],
    ["null gives its JSON", null, "null"],
    ["undefined has no JSON and gives its text", undefined, "undefined"],
    ["a circular object does not throw", circular, "[object Object]"],
  ])("%s", (_, input, expected) => {
    expect(errorText(input)).toBe(expected);
  });
});
