// The ids of an app recorded by an earlier release, proven with real git from what the
// repository and the Vercel project share: never from a name alone.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { proveOlderRecord } from "./app-identity";
import { runTool } from "./runner";
import { failed, succeeded } from "./setup/testing/scripted-tools";
import { addProject, loadProjects, type ProjectRecord } from "./store";
import { gitWorld } from "./testing/real-git";

vi.mock("./runner", () => ({ runTool: vi.fn(), openClaudeCode: vi.fn() }));

const TEMPLATE = "orvessa/velarto-template";
const REPOSITORY = "ana/app";

let world: ReturnType<typeof gitWorld>;
let record: ProjectRecord;

/** GitHub's answer for the folder's origin. */
function github(fields: { id?: number; full_name?: string; template?: string | null }) {
  const answer = {
    id: fields.id ?? 610000001,
    full_name: fields.full_name ?? REPOSITORY,
    template_repository:
      fields.template === null ? null : { full_name: fields.template ?? TEMPLATE },
  };
  world.tools.on(
    `gh api --hostname github.com repos/${REPOSITORY}`,
    succeeded(JSON.stringify(answer)),
  );
}

/** The linked project's production deployments, each made from `commits`. */
function deployedFrom(...commits: string[]) {
  world.tools.on(
    "vercel ls",
    succeeded(
      JSON.stringify({
        deployments: commits.map((sha, index) => ({
          id: `dpl_${index}`,
          url: `app-${index}.vercel.app`,
          state: "READY",
          target: "production",
          createdAt: index,
          meta: { velartoCommit: sha },
        })),
      }),
    ),
  );
}

beforeEach(() => {
  window.localStorage.clear();
  world = gitWorld();
  vi.mocked(runTool).mockImplementation(world.run);
  world.git(["remote", "set-url", "origin", `https://github.com/${REPOSITORY}.git`]);
  world.write(".vercel/project.json", '{"projectId":"prj_app","orgId":"team_ana"}\n');
  // As an earlier release stored it: no ids at all.
  record = {
    id: "17",
    name: "app",
    vercelUrl: "https://app.vercel.app",
    localPath: world.folder,
    apiKey: "pk",
    createdAt: "2026-01-01T00:00:00.000Z",
  };
  addProject(record);
});

afterEach(() => world.remove());

describe("an earlier release's record gets its ids once they are proven", () => {
  it("the repository of the app's name made from the template, and the project holding its commits", async () => {
    github({});
    deployedFrom("0123456789abcdef0123456789abcdef01234567", world.git(["rev-parse", "HEAD"]));
    const proven = await proveOlderRecord(record);
    expect(proven).toMatchObject({
      githubRepoId: "610000001",
      githubRepo: REPOSITORY,
      vercelProjectId: "prj_app",
      vercelTeamId: "team_ana",
    });
    expect(loadProjects()[0]).toEqual(proven);
    // The project is listed through the folder's link, in the link's team.
    expect(world.lines).toContain("vercel ls --prod --json --limit 20 --scope team_ana");
  });

  it.each([
    ["made from another template", () => github({ template: "alguem/outro-modelo" })],
    ["made from no template", () => github({ template: null })],
    ["of another name", () => github({ full_name: "ana/portfolio" })],
    ["that GitHub cannot show", () => world.tools.on("gh api", failed({ stderr: "HTTP 502" }))],
  ])("a repository %s is not recorded", async (_case, arrange) => {
    arrange();
    deployedFrom();
    const proven = await proveOlderRecord(record);
    expect(proven.githubRepoId).toBeUndefined();
  });

  it.each([
    [
      "deployments of commits this repository never had",
      ["0123456789abcdef0123456789abcdef01234567"],
    ],
    ["no production deployment", []],
  ])("a linked project with %s is not recorded", async (_case, commits) => {
    github({});
    deployedFrom(...commits);
    const proven = await proveOlderRecord(record);
    expect(proven.vercelProjectId).toBeUndefined();
    expect(proven.githubRepoId).toBe("610000001");
  });

  it("a record with its ids is left as it is, and nothing is asked", async () => {
    const own = { ...record, githubRepoId: "1", vercelProjectId: "prj_app" };
    expect(await proveOlderRecord(own)).toBe(own);
    expect(world.lines).toEqual([]);
  });
});
