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
import { recorded } from "../testing/recordings";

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
    ["vercel", "version", "60.1.3"],
    ["vercel-auth", "whoami", "ana-velarto"],
  ] as const)("%s reads the Windows host's recording of `vercel %s`", async (id, name, detail) => {
    tools.on("vercel", recorded(name, "windows"));
    expect(await checkRequirement(id)).toEqual({ ok: true, detail });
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

describe("checkRequirement without a connection", () => {
  // gh 2.23 offline with a stored token: the same words as a revoked one.
  const STATUS_223_OFFLINE = `github.com
  X github.com: authentication failed
  - The github.com token in /home/ana/.config/gh/hosts.yml is no longer valid.
  - To re-authenticate, run: gh auth login -h github.com
  - To forget about this host, run: gh auth logout -h github.com`;
  const API_OFFLINE =
    "error connecting to api.github.com\ncheck your internet connection or https://githubstatus.com";
  const STATUS = "gh auth status --hostname github.com";
  const PROBE = "gh api --hostname github.com user";

  it.each([
    [
      "a stored account GitHub cannot verify",
      STATUS_223_OFFLINE,
      failed({ stderr: API_OFFLINE }),
      { ok: false, offline: true },
    ],
    [
      "a revoked token",
      STATUS_223_OFFLINE,
      failed({ stderr: "gh: Bad credentials (HTTP 401)" }),
      { ok: false },
    ],
  ] as const)("github-auth: %s", async (_name, status, probe, check) => {
    tools.on(STATUS, failed({ stderr: status }));
    tools.on(PROBE, probe);
    await expect(checkRequirement("github-auth")).resolves.toEqual(check);
    expect(tools.lines).toEqual([STATUS, PROBE]);
  });

  it.each([
    "You are not logged into any GitHub hosts. Run gh auth login to authenticate.",
    "You are not logged into any GitHub hosts. To log in, run: gh auth login",
  ])("github-auth: %j needs no request to be missing", async (status) => {
    tools.on(STATUS, failed({ stderr: status }));
    await expect(checkRequirement("github-auth")).resolves.toEqual({ ok: false });
    expect(tools.lines).toEqual([STATUS]);
  });

  it.each([
    [
      "only the banner after the retries",
      failed({ stderr: "Vercel CLI 60.1.3 (Node.js 20.20.2)" }),
      { ok: false, offline: true },
    ],
    ["a time-out", failed({ code: null, timedOut: true }), { ok: false, offline: true }],
    [
      "logged out (60.1.3)",
      failed({
        stderr:
          "Vercel CLI 60.1.3 (Node.js 20.20.2)\n> Logged out.\n> Run `vercel deploy --temporary` to create a temporary deployment you can claim later, or `vercel login` to log in.",
      }),
      { ok: false },
    ],
  ] as const)("vercel-auth: %s", async (_name, whoami, check) => {
    tools.on("vercel whoami", whoami);
    await expect(checkRequirement("vercel-auth")).resolves.toEqual(check);
  });
});
