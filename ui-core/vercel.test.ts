import { beforeEach, describe, expect, it, vi } from "vitest";
import { runTool } from "./runner";
import { ScriptedTools } from "./setup/testing/scripted-tools";
import { PLATFORMS, recorded } from "./testing/recordings";
import { disconnectGit, DISCONNECT_FAILURE } from "./vercel";

vi.mock("./runner", () => ({ runTool: vi.fn() }));

let tools: ScriptedTools;

beforeEach(() => {
  tools = new ScriptedTools();
  vi.mocked(runTool).mockImplementation(tools.run);
});

describe("disconnectGit", () => {
  it.each(PLATFORMS)(
    "on %s, a project with no repository connected is left as it is",
    async (platform) => {
      tools.on(
        "vercel git disconnect --yes",
        recorded("git-disconnect-nothing-connected", platform),
      );
      await expect(
        disconnectGit("/projetos/loja", { id: "team_ana", name: "ana" }, 3),
      ).resolves.toBeUndefined();
    },
  );

  it.each([
    ["a repository disconnected", "git-disconnect", null],
    ["a revoked login", "whoami-revoked", "A conta da Vercel não está conectada."],
  ])("%s", async (_label, name, message) => {
    tools.on("vercel git disconnect --yes --scope team_ana", recorded(name));
    const done = disconnectGit("/projetos/loja", { id: "team_ana", name: "ana" }, 3);
    if (message === null) await expect(done).resolves.toBeUndefined();
    else await expect(done).rejects.toMatchObject({ step: 3, message });
  });

  it("any other failure is the step's own", async () => {
    tools.on("vercel git disconnect --yes --scope team_ana", {
      ...recorded("git-disconnect-nothing-connected"),
      stderr: "Error: Internal",
    });
    await expect(
      disconnectGit("/projetos/loja", { id: "team_ana", name: "ana" }, 3),
    ).rejects.toMatchObject({
      message: DISCONNECT_FAILURE,
    });
  });
});
