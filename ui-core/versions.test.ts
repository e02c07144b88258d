import { readFileSync } from "node:fs";
import path from "node:path";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { runTool, type ToolResult } from "./runner";
import { failed, ScriptedTools, succeeded } from "./setup/testing/scripted-tools";
import { addProject, loadProjects, type ProjectRecord } from "./store";
import { installFakeHost, type FakeHost } from "./testing/fake-host";
import {
  goBackTo,
  liveStateOf,
  loadVersions,
  previousVersion,
  wentBackMessage,
  type Version,
} from "./versions";

vi.mock("./runner", () => ({ runTool: vi.fn(), openClaudeCode: vi.fn() }));

// What the Vercel CLI 60.1.3 printed in the simulated world (tests/e2e/cli-outputs.e2e.ts).
function recorded(name: string): ToolResult {
  const file = path.join(process.cwd(), "ui-core/fixtures/vercel-60.1.3", `${name}.json`);
  return (JSON.parse(readFileSync(file, "utf8")) as { result: ToolResult }).result;
}

const FOLDER = "/home/ana/Documents/VelartoProjects/loja-de-bolos";
const PROJECT: ProjectRecord = {
  id: "17",
  name: "loja-de-bolos",
  vercelUrl: "https://loja-de-bolos.vercel.app",
  localPath: FOLDER,
  apiKey: "pk_live_1",
  createdAt: "2026-12-01T10:00:00.000Z",
  publishedAt: "2026-12-01T10:00:00.000Z",
  publishedCommit: "aaa111",
};

let tools: ScriptedTools;
let host: FakeHost;

beforeEach(() => {
  window.localStorage.clear();
  addProject(PROJECT);
  tools = new ScriptedTools();
  vi.mocked(runTool).mockImplementation(tools.run);
  host = installFakeHost();
  host.handle("path.join", ({ parts }) => (parts as string[]).join("/"));
});

afterEach(() => host.uninstall());

const version = (fields: Partial<Version> & { id: string }): Version => ({
  url: `https://loja-de-bolos-${fields.id}-ana.vercel.app`,
  state: "ready",
  createdAt: 1000,
  commit: null,
  message: null,
  live: false,
  ...fields,
});

describe("loadVersions", () => {
  it("lists Vercel's production deployments newest first, with the commit and the live one", async () => {
    tools
      .on("vercel ls", recorded("ls-production"))
      .on("vercel inspect", recorded("inspect-production"));
    const versions = await loadVersions(PROJECT);
    expect(versions.map((v) => [v.state, v.live])).toEqual([
      ["ready", true],
      ["ready", false],
      ["failed", false],
      ["ready", false],
    ]);
    expect(versions[1]).toMatchObject({
      commit: "3f9c2ab0d1e2f3a4b5c6d7e8f9a0b1c2d3e4f5a6",
      message: "Atualização pelo Velarto Hub em 14/12/2026 às 10:30",
    });
    expect(tools.calls.every((call) => call.folder === FOLDER)).toBe(true);
    expect(tools.lines).toContain("vercel ls loja-de-bolos --prod --json --limit 20");
  });

  it("fails with the account's sentence when the token was revoked", async () => {
    tools
      .on("vercel ls", recorded("whoami-revoked"))
      .on("vercel inspect", recorded("whoami-revoked"));
    await expect(loadVersions(PROJECT)).rejects.toMatchObject({
      message: "A conta da Vercel não está conectada.",
      action: { kind: "setup", id: "vercel-auth" },
    });
  });
});

describe("what the card says", () => {
  it.each([
    ["the newest serves the site", [version({ id: "b", live: true, createdAt: 2 })], "live"],
    [
      "the newest still builds",
      [version({ id: "b", state: "building" }), version({ id: "a", live: true })],
      "publishing",
    ],
    [
      "the newest failed while an older one serves the site",
      [version({ id: "b", state: "failed", createdAt: 3 }), version({ id: "a", live: true })],
      "failed",
    ],
    ["nothing published", [], "unknown"],
  ])("%s", (_label, versions, kind) => {
    expect(liveStateOf(versions).kind).toBe(kind);
  });

  it("a failed newest says since when the older version serves", () => {
    const state = liveStateOf([
      version({ id: "b", state: "failed", createdAt: 3 }),
      version({ id: "a", live: true, createdAt: 1 }),
    ]);
    expect(state).toMatchObject({ kind: "failed", since: 1, failed: { id: "b" } });
  });

  it("the previous version is the ready one right below the live one", () => {
    const list = [
      version({ id: "d", state: "failed" }),
      version({ id: "c", live: true }),
      version({ id: "x", state: "failed" }),
      version({ id: "b" }),
      version({ id: "a" }),
    ];
    expect(previousVersion(list)?.id).toBe("b");
  });
});

describe("goBackTo", () => {
  const live = version({ id: "c", live: true, createdAt: 3, commit: "ccc333" });
  const previous = version({
    id: "p5wf09e78",
    url: "https://loja-de-bolos-p5wf09e78-ana-velartos-projects.vercel.app",
    createdAt: Date.UTC(2026, 11, 14, 13, 30),
    commit: "bbb222",
  });
  const older = version({ id: "a", createdAt: Date.UTC(2026, 11, 10, 9, 0), commit: "aaa111" });
  const versions = [live, previous, older];

  /** A clean folder on main tracking origin/main; the restore makes one change to commit. */
  function gitWorld() {
    let restored = false;
    tools
      .on("git status --porcelain", () => succeeded(restored ? " M app/page.tsx\n" : ""))
      .on("git cat-file", succeeded())
      .on("git restore", () => {
        restored = true;
        return succeeded();
      })
      .on("git config user.email", succeeded("ana@exemplo.com\n"))
      .on("git add", succeeded())
      .on("git commit", () => {
        restored = false;
        return succeeded();
      })
      .on("git fetch", succeeded())
      .on("git rev-parse --abbrev-ref", succeeded("origin/main\n"))
      .on("git rev-list --left-right", succeeded("1\t0\n"))
      .on("git push", succeeded())
      .on("git log -1", succeeded("ddd444ddd444ddd444ddd444ddd444ddd444ddd4\nVoltei\n"))
      .on("git rev-parse HEAD", succeeded("ddd444\n"));
  }

  it("the previous version goes back through Vercel's rollback, and the folder follows", async () => {
    gitWorld();
    tools
      .on("vercel rollback", recorded("rollback-previous"))
      .on("vercel inspect", recorded("inspect-production-after-rollback"));
    const went = await goBackTo(PROJECT, previous, versions, () => undefined);
    expect(went.way).toBe("rollback");
    const actions = tools.lines.filter((line) =>
      /^(vercel (rollback|deploy)|git (restore|commit|push))/.test(line),
    );
    expect(actions).toEqual([
      `vercel rollback ${previous.url} --yes`,
      "git restore --source=bbb222 --staged --worktree -- .",
      `git commit --quiet -m ${wentBackMessage(previous)}`,
      "git push --quiet origin HEAD:refs/heads/main",
    ]);
    expect(loadProjects()[0].publishedCommit).toBe("ddd444");
  });

  it.each([
    ["an older version (a Hobby account may only roll back one step)", older, false],
    ["the previous version when Vercel refuses the rollback", previous, true],
  ])("%s is published again from its files", async (_label, target, triesRollback) => {
    gitWorld();
    tools
      .on("vercel rollback", recorded("rollback-older-refused"))
      .on("vercel deploy", recorded("deploy-ready"))
      .on("vercel inspect", (call) =>
        call.args[1] === PROJECT.vercelUrl
          ? succeeded(
              JSON.stringify({
                id: "dpl_new",
                url: recorded("deploy-ready").stdout.replace("https://", ""),
                aliases: [],
              }),
            )
          : failed(),
      );
    const went = await goBackTo(PROJECT, target, versions, () => undefined);
    expect(went.way).toBe("republish");
    expect(tools.lines.some((line) => line.startsWith("vercel rollback"))).toBe(triesRollback);
    const actions = tools.lines.filter((line) =>
      /^(vercel deploy|git (restore|commit|push))/.test(line),
    );
    expect(actions).toEqual([
      `git restore --source=${target.commit} --staged --worktree -- .`,
      `git commit --quiet -m ${wentBackMessage(target)}`,
      "git push --quiet origin HEAD:refs/heads/main",
      expect.stringMatching(/^vercel deploy --prod --yes --meta velartoCommit=ddd444/),
    ]);
  });

  it("keeps what the folder held that was not published, as a commit before going back", async () => {
    gitWorld();
    let dirty = true;
    tools
      .on("git status --porcelain", () => succeeded(dirty ? " M app/page.tsx\n" : ""))
      .on("git commit", () => {
        dirty = false;
        return succeeded();
      })
      .on("vercel rollback", recorded("rollback-previous"))
      .on("vercel inspect", recorded("inspect-production-after-rollback"));
    await goBackTo(PROJECT, previous, versions, () => undefined);
    const commits = tools.lines.filter((line) => line.startsWith("git commit"));
    expect(commits[0]).toMatch(/^git commit --quiet -m Guardado antes de voltar para a versão de /);
    expect(tools.lines.indexOf(commits[0])).toBeLessThan(
      tools.lines.findIndex((line) => line.startsWith("vercel rollback")),
    );
  });
});
