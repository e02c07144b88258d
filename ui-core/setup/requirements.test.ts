import { beforeEach, describe, expect, it, vi } from "vitest";
import { runTool } from "../runner";
import {
  checkRequirement,
  firstNonEmptyLine,
  githubAccountName,
  isRequirementId,
  REQUIREMENT_BY_ID,
  REQUIREMENTS,
  type RequirementId,
} from "./requirements";
import { failed, notInstalled, ScriptedTools, succeeded } from "./testing/scripted-tools";

vi.mock("../runner", () => ({ runTool: vi.fn() }));

let tools: ScriptedTools;

beforeEach(() => {
  tools = new ScriptedTools();
  vi.mocked(runTool).mockImplementation(tools.run);
});

describe("REQUIREMENTS", () => {
  it("lists the seven requirements in order with their dependencies", () => {
    expect(
      REQUIREMENTS.map((req) => [req.id, req.kind, "dependsOn" in req ? req.dependsOn : null]),
    ).toEqual([
      ["node", "tool", null],
      ["git", "tool", null],
      ["gh", "tool", null],
      ["github-auth", "account", "gh"],
      ["vercel", "tool", "node"],
      ["vercel-auth", "account", "vercel"],
      ["claude", "tool", "node"],
    ]);
    expect(REQUIREMENT_BY_ID["vercel-auth"].actionLabel).toBe("Conectar Conta da Vercel");
  });

  it.each([
    ["gh", true],
    ["github-auth", true],
    ["npm", false],
    ["toString", false],
  ])("isRequirementId(%j) is %s", (text, expected) => {
    expect(isRequirementId(text)).toBe(expected);
  });
});

describe("firstNonEmptyLine", () => {
  it.each([
    ["git version 2.39.5", "git version 2.39.5"],
    ["\r\n  \n  v20.11.1  \r\nmore", "v20.11.1"],
    ["", undefined],
    [" \n\t\n", undefined],
  ])("%j gives %j", (text, expected) => {
    expect(firstNonEmptyLine(text)).toBe(expected);
  });
});

describe("githubAccountName", () => {
  it.each([
    ["✓ Logged in to github.com account octocat (keyring)", "octocat"],
    [
      "github.com\n  ✓ Logged in to github.com as octocat (/home/u/.config/gh/hosts.yml)",
      "octocat",
    ],
    ["✓ Logged in to github.com account (octocat)", "octocat"],
    ["Logged in to github.com AS Mona-Lisa", "Mona-Lisa"],
    // "account" wins even when "as" comes first.
    ["Has token; account hubot (keyring)", "hubot"],
    ["github.com: token valid", undefined],
    ["account ()", undefined],
  ])("%j gives %j", (output, expected) => {
    expect(githubAccountName(output)).toBe(expected);
  });
});

describe("checkRequirement", () => {
  it.each<[RequirementId, string, number, string]>([
    ["node", "node --version", 30000, "v20.11.1"],
    ["git", "git --version", 30000, "git version 2.39.5"],
    ["gh", "gh --version", 30000, "gh version 2.23.0"],
    ["vercel", "vercel --version", 30000, "60.1.3"],
    ["claude", "claude --version", 30000, "2.1.346 (Claude Code)"],
    ["github-auth", "gh auth status --hostname github.com", 30000, "account octocat"],
    ["vercel-auth", "vercel whoami", 60000, "mona"],
  ])("%s runs `%s` with no folder and a %i ms time-out", async (id, line, timeoutMs, output) => {
    tools.on(line, succeeded(output));
    const check = await checkRequirement(id);
    expect(check.ok).toBe(true);
    expect(tools.lines).toEqual([line]);
    expect(tools.calls[0].folder).toBeNull();
    expect(tools.calls[0].options.timeoutMs).toBe(timeoutMs);
  });

  it.each([
    [
      "version on stdout",
      "vercel",
      succeeded("60.1.3", "Vercel CLI 60.1.3 (Node.js 20.20.2)"),
      "60.1.3",
    ],
    ["version only on stderr", "node", succeeded("", "v20.11.1"), "v20.11.1"],
    [
      "first non-empty line",
      "gh",
      succeeded("\ngh version 2.23.0 (2023-02-27)\nhttps://x"),
      "gh version 2.23.0 (2023-02-27)",
    ],
    ["empty output", "git", succeeded(), undefined],
    ["whoami name", "vercel-auth", succeeded("mona\n", "Vercel CLI 60.1.3"), "mona"],
    ["whoami ignores stderr", "vercel-auth", succeeded("", "Vercel CLI 60.1.3"), undefined],
    [
      "gh status on stderr",
      "github-auth",
      succeeded("", "✓ Logged in to github.com account octocat (keyring)"),
      "octocat",
    ],
    ["gh status without a name", "github-auth", succeeded("", "github.com"), undefined],
  ] as const)("%s", async (_name, id, outcome, detail) => {
    tools.on(id === "github-auth" ? "gh" : id === "vercel-auth" ? "vercel" : id, outcome);
    const check = await checkRequirement(id);
    expect(check).toEqual(detail === undefined ? { ok: true } : { ok: true, detail });
  });

  it.each([
    ["non-zero exit", failed({ stdout: "v20.0.0" })],
    ["time-out", failed({ code: null, timedOut: true, stdout: "v20.0.0" })],
    ["program not found", notInstalled()],
  ])("%s means not satisfied", async (_name, outcome) => {
    tools.on("node", outcome);
    await expect(checkRequirement("node")).resolves.toEqual({ ok: false });
  });
});
