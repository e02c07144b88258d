import { describe, expect, it } from "vitest";
import { projectCountSentence } from "./projectCountSentence";

describe("projectCountSentence", () => {
  it.each([
    [0, "Crie, publique e continue editando seus apps com o Claude Code."],
    [1, "1 aplicativo criado neste computador."],
    [2, "2 aplicativos criados neste computador."],
    [7, "7 aplicativos criados neste computador."],
    [1000, "1000 aplicativos criados neste computador."],
  ])("%i projects → %s", (count, sentence) => {
    expect(projectCountSentence(count)).toBe(sentence);
  });
});
