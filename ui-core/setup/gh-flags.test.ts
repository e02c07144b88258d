import { beforeEach, describe, expect, it, vi } from "vitest";
import { launchedAs, runTool } from "../runner";
import { ghAuthFlags, helpFlags, OLDEST_GH_FLAGS, resetGhFlags } from "./gh-flags";
import { ghReleaseText, scriptGhRelease } from "./testing/gh-releases";
import { failed, ScriptedTools, succeeded } from "./testing/scripted-tools";

vi.mock("../runner", () => ({ runTool: vi.fn(), launchedAs: vi.fn() }));

let tools: ScriptedTools;

beforeEach(() => {
  tools = new ScriptedTools();
  resetGhFlags();
  vi.mocked(runTool).mockImplementation(tools.run);
  vi.mocked(launchedAs).mockReturnValue("gh");
});

describe("helpFlags", () => {
  it.each([
    [
      "2.23.0",
      "auth-login.help",
      ["git-protocol", "help", "hostname", "scopes", "web", "with-token"],
    ],
    ["2.23.0", "auth-logout.help", ["help", "hostname"]],
    [
      "2.83.0",
      "auth-login.help",
      [
        "clipboard",
        "git-protocol",
        "help",
        "hostname",
        "insecure-storage",
        "scopes",
        "skip-ssh-key",
        "web",
        "with-token",
      ],
    ],
    ["2.83.0", "auth-logout.help", ["help", "hostname", "user"]],
    // `--confirm` is hidden (deprecated) from 2.22 on, and still taken.
    ["2.23.0", "repo-delete.help", ["help", "yes"]],
  ] as const)("gh %s %s lists %j (examples and prose ignored)", (release, file, flags) => {
    expect([...helpFlags(ghReleaseText(release, file))].sort()).toEqual(flags);
  });
});

describe("ghAuthFlags", () => {
  it("asks once per release, and again when gh was updated", async () => {
    scriptGhRelease(tools, "2.23.0");
    expect((await ghAuthFlags("login")).has("skip-ssh-key")).toBe(false);
    expect((await ghAuthFlags("login")).has("skip-ssh-key")).toBe(false);
    expect(tools.lines.filter((line) => line.endsWith("--help"))).toHaveLength(1);

    scriptGhRelease(tools, "2.83.0");
    expect((await ghAuthFlags("login")).has("skip-ssh-key")).toBe(true);
    expect(tools.lines.filter((line) => line.endsWith("--help"))).toHaveLength(2);
  });

  it.each([
    ["a help text that cannot be read", failed({ stderr: "boom" })],
    ["a help text without flag lines", succeeded("Usage: gh auth login")],
  ])("falls back to what every release knows for %s, and asks again next time", async (_, help) => {
    scriptGhRelease(tools, "2.83.0");
    tools.on("gh auth login --help", help);
    expect(await ghAuthFlags("login")).toBe(OLDEST_GH_FLAGS.login);
    await ghAuthFlags("login");
    expect(tools.lines.filter((line) => line.endsWith("--help"))).toHaveLength(2);
  });

  it.each([
    [
      "this release's help",
      succeeded(ghReleaseText("2.23.0", "repo-delete.help")),
      ["help", "yes"],
    ],
    // A release before 2.22 lists only --confirm, which every later one still takes.
    ["a help text that cannot be read", failed({ stderr: "boom" }), ["confirm"]],
  ])("learns gh repo delete's confirmation flag from %s", async (_, help, flags) => {
    scriptGhRelease(tools, "2.23.0");
    tools.on("gh repo delete --help", help);
    expect([...(await ghAuthFlags("repo-delete"))].sort()).toEqual(flags);
  });
});
