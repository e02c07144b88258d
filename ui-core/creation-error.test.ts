import { describe, expect, it } from "vitest";
import { CreationError, isCreationError, toCreationError } from "./creation-error";

describe("CreationError", () => {
  it("carries its step, message, remedy and details under its own name", () => {
    const error = new CreationError(2, "Falhou.", {
      action: { kind: "reconnect", id: "github-auth" },
      details: "HTTP 403",
    });
    expect(error).toBeInstanceOf(Error);
    expect(error.name).toBe("CreationError");
    expect([error.step, error.message, error.action, error.details]).toEqual([
      2,
      "Falhou.",
      { kind: "reconnect", id: "github-auth" },
      "HTTP 403",
    ]);
  });
});

describe("toCreationError", () => {
  const original = new CreationError(4, "A publicação na Vercel falhou.", { details: "x" });

  it("keeps a CreationError as it is", () => {
    expect(toCreationError(original, 1)).toBe(original);
  });

  it.each([
    ["an Error gives its message", new Error("QuotaExceededError"), "QuotaExceededError"],
    ["a text gives itself", "fs.exists recusado", "fs.exists recusado"],
    ["anything else its JSON text", { code: 5 }, '{"code":5}'],
  ])("%s", (_label, failure, details) => {
    const error = toCreationError(failure, 3);
    expect(isCreationError(error)).toBe(true);
    expect([error.step, error.message, error.action, error.details]).toEqual([
      3,
      "Aconteceu um erro inesperado. Tente novamente.",
      undefined,
      details,
    ]);
  });

  it("recognises a CreationError by its name", () => {
    expect(isCreationError(Object.assign(new Error("m"), { name: "CreationError", step: 2 }))).toBe(
      true,
    );
    expect(isCreationError(Object.assign(new Error("m"), { name: "CreationError" }))).toBe(false);
    expect(isCreationError({ name: "CreationError", message: "m" })).toBe(false);
    expect(isCreationError(new Error("m"))).toBe(false);
  });
});
