import { readFileSync } from "node:fs";
import path from "node:path";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { metaMessage, versionMeta } from "./git";
import { runTool } from "./runner";
import { failed, ScriptedTools, succeeded } from "./setup/testing/scripted-tools";
import { VERCEL_COMMANDS } from "./tool-commands";

vi.mock("./runner", () => ({ runTool: vi.fn() }));

// The Windows suite starts the fake `vercel.cmd` with these very command lines
// (tests/host/windows/process_service_test.cpp): what the page makes is what is tried there.
const LAUNCHER_FIXTURE = JSON.parse(
  readFileSync(
    path.join(process.cwd(), "ui-core/fixtures/windows-launcher/deploy-special-subject.json"),
    "utf8",
  ),
) as { subject: string; sha: string; deploy: string[]; unreduced: string[] };

let tools: ScriptedTools;

beforeEach(() => {
  tools = new ScriptedTools();
  vi.mocked(runTool).mockImplementation(tools.run);
});

describe("metaMessage", () => {
  it.each([
    ["an ordinary subject stays as it is", "Trocar a cor do botão", "Trocar a cor do botão"],
    ["a percentage is written out", "Desconto de 10% no bolo", "Desconto de 10 por cento no bolo"],
    ["a percentage before punctuation", "Cobertura 100%!", "Cobertura 100 por cento!"],
    ["a % between words keeps them apart", "%PATH% no texto", "por cento PATH por cento no texto"],
    ["spaced %", "50 % off", "50 por cento off"],
    [
      "what a quoted launcher argument carries stays",
      'Preço "promo" & ^ ! | <já> (açaí) = 5',
      'Preço "promo" & ^ ! | <já> (açaí) = 5',
    ],
    ["control characters become one space", "a\tb\r\nc\u0000d\u007fe", "a b c d e"],
    ["runs of blanks shrink and the ends are trimmed", "  muito   espaço  ", "muito espaço"],
    ["nothing at all", "", ""],
    ["only a %", "%", "por cento"],
  ])("%s", (_label, subject, expected) => {
    expect(metaMessage(subject)).toBe(expected);
  });

  it("keeps at most 200 characters, counting an accented letter or an emoji as one", () => {
    expect(metaMessage("é".repeat(250))).toBe("é".repeat(200));
    expect(Array.from(metaMessage("🎂".repeat(201)))).toHaveLength(200);
    // The cut never leaves a blank at the end.
    expect(metaMessage(`${"a".repeat(199)} b`)).toBe("a".repeat(199));
  });

  it("never leaves a character that a Windows launcher refuses", () => {
    for (const subject of ["100%%", "%\n%", "fim%", "\r%\u0000"]) {
      expect(metaMessage(subject)).not.toMatch(/[%\r\n\u0000]/);
    }
  });
});

describe("versionMeta", () => {
  it("names the commit and its subject as the launcher can carry it", async () => {
    const { subject, sha } = LAUNCHER_FIXTURE;
    tools.on("git log -1 --format=%H%n%s", succeeded(`${sha}\n${subject}`));
    const meta = await versionMeta("/p/loja");
    // The fixture's lines as the Windows suite runs them, in a linked folder; the team comes last.
    expect(VERCEL_COMMANDS.deploy("team_ana", meta)).toEqual([
      ...LAUNCHER_FIXTURE.deploy,
      "--scope",
      "team_ana",
    ]);
    // The other command line of the fixture is the subject as it was, which the host refuses.
    expect(
      VERCEL_COMMANDS.deploy("team_ana", [`velartoCommit=${sha}`, `velartoMessage=${subject}`]),
    ).toEqual([...LAUNCHER_FIXTURE.unreduced, "--scope", "team_ana"]);
  });

  it.each([
    ["git cannot tell", failed({ stderr: "fatal: not a git repository" })],
    ["no commit yet", failed({ stderr: "fatal: your current branch 'main' has no commits" })],
    ["not a commit name", succeeded("HEAD\nalgo")],
  ])("is empty when %s", async (_label, answer) => {
    tools.on("git log", answer);
    expect(await versionMeta("/p/loja")).toEqual([]);
  });

  it("leaves the message out when the subject reduces to nothing", async () => {
    tools.on("git log", succeeded(`${LAUNCHER_FIXTURE.sha}\n \t `));
    expect(await versionMeta("/p/loja")).toEqual([`velartoCommit=${LAUNCHER_FIXTURE.sha}`]);
  });
});
