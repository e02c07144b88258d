import { beforeEach, describe, expect, it, vi } from "vitest";
import {
  bringBack,
  findReturningApps,
  FOREIGN_FOLDER,
  NO_PROJECT_KEY,
  NO_PROVEN_PROJECT,
  VERCEL_UNKNOWN,
  type ProjectCandidate,
  type ReturningApp,
} from "./bring-back";
import { CreationError } from "./creation-error";
import { git } from "./git";
import {
  cloneRepository,
  listAppRepositories,
  repositoryFacts,
  repositoryOfFolder,
} from "./github-repos";
import { loadProjects, type ProjectRecord } from "./store";
import { installFakeHost, type FakeHost } from "./testing/fake-host";
import { OperationError } from "./operation-error";
import type { ToolResult } from "./runner";
import { linkedProject, linkProject, listProductionDeployments } from "./vercel";
import { listProjects, pullProductionVariables } from "./vercel-projects";
import { loadVercelAccount, type VercelTeam } from "./vercel-teams";

vi.mock("./github-repos", () => ({
  listAppRepositories: vi.fn(),
  repositoryFacts: vi.fn(),
  cloneRepository: vi.fn(),
  repositoryOfFolder: vi.fn(),
}));
vi.mock("./vercel", () => ({
  linkedProject: vi.fn(),
  linkProject: vi.fn(),
  listProductionDeployments: vi.fn(),
}));
vi.mock("./vercel-projects", () => ({
  listProjects: vi.fn(),
  pullProductionVariables: vi.fn(),
}));
vi.mock("./vercel-teams", () => ({ loadVercelAccount: vi.fn() }));
vi.mock("./git", async (importOriginal) => ({
  ...(await importOriginal<typeof import("./git")>()),
  git: vi.fn(),
}));

const ROOT = "/home/ana/Documents/VelartoProjects";
const TEMPLATE = "orvessa/velarto-template";

const PERSONAL: VercelTeam = {
  id: "team_ana",
  slug: "ana",
  name: "ana",
  personal: true,
  owner: true,
};
const ACME: VercelTeam = {
  id: "team_acme",
  slug: "acme",
  name: "acme",
  personal: false,
  owner: false,
};

let host: FakeHost;
let files: Map<string, string>;
let folders: Set<string>;
/** The commits the cloned repository holds. */
let commits: Set<string>;
/** Project id → the commits its production deployments were made from. */
let deployedFrom: Map<string, string[]>;

const repository = (name: string) => ({
  fullName: `ana/${name}`,
  name,
  createdAt: "2026-02-01T12:00:00Z",
});
const candidate = (name: string, team: VercelTeam, projectId = `prj_${name}_${team.slug}`) =>
  ({
    projectId,
    name,
    team,
    address: `https://${name}${team.personal ? "" : `-${team.slug}`}.vercel.app`,
  }) satisfies ProjectCandidate;
const app = (name: string, candidates: ProjectCandidate[] = [candidate(name, PERSONAL)]) =>
  ({
    repository: repository(name),
    address: candidates[0]?.address ?? null,
    candidates,
    vercelUnknown: null,
  }) satisfies ReturningApp;

const result = (success: boolean): ToolResult => ({
  success,
  stdout: "",
  stderr: "",
  code: success ? 0 : 128,
  timedOut: false,
  spawnFailed: false,
});

beforeEach(() => {
  vi.resetAllMocks();
  window.localStorage.clear();
  files = new Map();
  folders = new Set();
  commits = new Set(["aaa1111", "bbb2222"]);
  deployedFrom = new Map([
    ["prj_loja_ana", ["bbb2222"]],
    ["prj_loja_acme", ["fff9999"]],
  ]);
  host = installFakeHost();
  host.handle("path.documentDir", () => "/home/ana/Documents");
  host.handle("path.join", ({ parts }) => (parts as string[]).join("/"));
  host.handle("fs.exists", ({ path }) => folders.has(path as string) || files.has(path as string));
  host.handle("fs.mkdir", ({ path }) => {
    folders.add(path as string);
  });
  host.handle("fs.readTextFile", ({ path }) => files.get(path as string) ?? "");
  host.handle("fs.writeTextFile", ({ path, contents }) => {
    files.set(path as string, contents as string);
  });
  host.handle("write_project_list_copy", () => undefined);
  vi.mocked(repositoryFacts).mockImplementation(async (ref) =>
    "fullName" in ref ? { id: "610000001", fullName: ref.fullName, template: TEMPLATE } : null,
  );
  vi.mocked(cloneRepository).mockImplementation(async (_name, folder) => {
    folders.add(folder);
  });
  vi.mocked(git).mockImplementation(async (args) =>
    result(args[0] === "cat-file" && commits.has(args[2]!.replace("^{commit}", ""))),
  );
  vi.mocked(listProductionDeployments).mockImplementation(async (_folder, name, team) => {
    const id = `prj_${name}_${team.name}`;
    return {
      deployments: (deployedFrom.get(id) ?? []).map((sha, index) => ({
        id: `dpl_${index}`,
        url: `https://${name}-${index}.vercel.app`,
        state: "READY",
        createdAt: index,
        meta: { velartoCommit: sha },
      })),
      result: result(true),
    };
  });
  // The CLI links the named project of the named team.
  let link: { projectId: string; orgId: string } | null = null;
  vi.mocked(linkedProject).mockImplementation(async () => link);
  vi.mocked(linkProject).mockImplementation(async (_folder, project, team) => {
    link = { projectId: project, orgId: team.id };
  });
  vi.mocked(pullProductionVariables).mockResolvedValue({
    NEXT_PUBLIC_API_URL: "https://api.velarto.app/api/v1",
    NEXT_PUBLIC_PROJECT_KEY: "pk_loja",
  });
});

describe("finding the apps to bring back", () => {
  it("offers the template's repositories the list lacks, each with the projects of its name in every team", async () => {
    vi.mocked(listAppRepositories).mockResolvedValue([
      repository("loja"),
      repository("Bolos"),
      repository("agenda"),
    ]);
    vi.mocked(loadVercelAccount).mockResolvedValue({ teams: [PERSONAL, ACME] });
    vi.mocked(listProjects).mockImplementation(async (scope) =>
      scope === PERSONAL.id
        ? [{ id: "prj_loja_ana", name: "loja", address: "https://loja.vercel.app" }]
        : [
            { id: "prj_loja_acme", name: "loja", address: "https://loja-acme.vercel.app" },
            { id: "prj_site", name: "site", address: null },
          ],
    );
    const listed = [{ name: "bolos" } as ProjectRecord];
    const found = await findReturningApps(TEMPLATE, listed);
    expect(listAppRepositories).toHaveBeenCalledWith(TEMPLATE);
    expect(vi.mocked(listProjects).mock.calls.map(([scope]) => scope)).toEqual([
      PERSONAL.id,
      ACME.id,
    ]);
    expect(found).toEqual([
      {
        repository: repository("loja"),
        address: "https://loja.vercel.app",
        candidates: [candidate("loja", PERSONAL), candidate("loja", ACME)],
        vercelUnknown: null,
      },
      { repository: repository("agenda"), address: null, candidates: [], vercelUnknown: null },
    ]);
  });

  it("Vercel out of reach still offers the apps, without a site and saying why", async () => {
    vi.mocked(listAppRepositories).mockResolvedValue([repository("loja")]);
    vi.mocked(loadVercelAccount).mockRejectedValue(new Error("offline"));
    expect(await findReturningApps(TEMPLATE, [])).toEqual([
      {
        repository: repository("loja"),
        address: null,
        candidates: [],
        vercelUnknown: VERCEL_UNKNOWN,
      },
    ]);
  });
});

describe("bringing one app back", () => {
  it("clones, links the project its deployments prove its own, rebuilds .env.local, and adds the card with its ids", async () => {
    const { project, warning } = await bringBack(app("loja"), () => {});
    expect(cloneRepository).toHaveBeenCalledWith("ana/loja", `${ROOT}/loja`);
    expect(linkProject).toHaveBeenCalledWith(
      `${ROOT}/loja`,
      "prj_loja_ana",
      { id: PERSONAL.id, name: "ana" },
      2,
    );
    expect(files.get(`${ROOT}/loja/.env.local`)).toBe(
      "NEXT_PUBLIC_API_URL=https://api.velarto.app/api/v1\nNEXT_PUBLIC_PROJECT_KEY=pk_loja\n",
    );
    expect(warning).toBeNull();
    expect(project).toEqual({
      id: "github:ana/loja",
      name: "loja",
      vercelUrl: "https://loja.vercel.app",
      localPath: `${ROOT}/loja`,
      apiKey: "pk_loja",
      createdAt: "2026-02-01T12:00:00.000Z",
      githubRepoId: "610000001",
      githubRepo: "ana/loja",
      vercelProjectId: "prj_loja_ana",
      vercelTeamId: PERSONAL.id,
      vercelTeamName: "ana",
    });
    expect(loadProjects()).toEqual([project]);
  });

  it.each([
    {
      case: "only another team's project of the same name was made from the repository",
      candidates: [candidate("loja", PERSONAL), candidate("loja", ACME)],
      deployed: { prj_loja_ana: ["fff9999"], prj_loja_acme: ["aaa1111"] },
      own: "prj_loja_acme",
    },
    {
      case: "the other team's project of the same name holds commits foreign to the repository",
      candidates: [candidate("loja", ACME), candidate("loja", PERSONAL)],
      deployed: { prj_loja_ana: ["bbb2222"], prj_loja_acme: ["fff9999"] },
      own: "prj_loja_ana",
    },
    {
      case: "a Git deployment's commit proves it as the app's own does",
      candidates: [candidate("loja", PERSONAL)],
      deployed: { prj_loja_ana: ["0000000", "aaa1111"] },
      own: "prj_loja_ana",
    },
  ])("links by proof, not by name: $case", async ({ candidates, deployed, own }) => {
    deployedFrom = new Map(Object.entries(deployed));
    const { project } = await bringBack(app("loja", candidates), () => {});
    expect(project.vercelProjectId).toBe(own);
    expect(vi.mocked(linkProject)).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["no project of the name was made from the repository", { prj_loja_ana: ["fff9999"] }],
    ["its project was never deployed", {}],
  ])("%s: the app comes back without a site, says why, links nothing", async (_case, deployed) => {
    deployedFrom = new Map(Object.entries(deployed));
    const { project, warning } = await bringBack(app("loja"), () => {});
    expect(warning).toBe(NO_PROVEN_PROJECT);
    expect(linkProject).not.toHaveBeenCalled();
    expect(pullProductionVariables).not.toHaveBeenCalled();
    expect(project).toMatchObject({ vercelUrl: "", apiKey: "" });
    expect(project.vercelProjectId).toBeUndefined();
  });

  it("Vercel out of reach during the look: the app comes back without a site and says why", async () => {
    const { project, warning } = await bringBack(
      { ...app("loja", []), vercelUnknown: VERCEL_UNKNOWN },
      () => {},
    );
    expect(warning).toBe(VERCEL_UNKNOWN);
    expect(project.vercelUrl).toBe("");
  });

  it("adopts a folder that already holds the repository and keeps its link when it is the proven one", async () => {
    folders.add(`${ROOT}/loja`);
    vi.mocked(repositoryOfFolder).mockResolvedValue("Ana/Loja");
    vi.mocked(linkedProject).mockResolvedValue({ projectId: "prj_loja_ana", orgId: PERSONAL.id });
    await bringBack(app("loja"), () => {});
    expect(cloneRepository).not.toHaveBeenCalled();
    expect(linkProject).not.toHaveBeenCalled();
    expect(loadProjects()).toHaveLength(1);
  });

  it("an adopted folder linked to another team's project of the same name is linked to its own", async () => {
    folders.add(`${ROOT}/loja`);
    vi.mocked(repositoryOfFolder).mockResolvedValue("ana/loja");
    let link = { projectId: "prj_loja_acme", orgId: ACME.id };
    vi.mocked(linkedProject).mockImplementation(async () => link);
    vi.mocked(linkProject).mockImplementation(async (_folder, project, team) => {
      link = { projectId: project, orgId: team.id };
    });
    const { project } = await bringBack(app("loja"), () => {});
    expect(linkProject).toHaveBeenCalledTimes(1);
    expect(project).toMatchObject({ vercelProjectId: "prj_loja_ana", vercelTeamId: PERSONAL.id });
  });

  it.each([
    { name: "another repository", origin: "ana/outra-coisa" },
    { name: "no repository at all", origin: null },
  ])("never touches a folder of that name holding $name", async ({ origin }) => {
    folders.add(`${ROOT}/loja`);
    vi.mocked(repositoryOfFolder).mockResolvedValue(origin);
    const failure = (await bringBack(app("loja"), () => {}).catch((e) => e)) as CreationError;
    expect(failure).toBeInstanceOf(CreationError);
    expect(failure.message).toBe(FOREIGN_FOLDER("loja"));
    expect(cloneRepository).not.toHaveBeenCalled();
    expect(linkProject).not.toHaveBeenCalled();
    expect([...files.keys()]).toEqual([]);
    expect(loadProjects()).toEqual([]);
  });

  it("without a Vercel project the app comes back with no address and no link", async () => {
    const { project, warning } = await bringBack(app("agenda", []), () => {});
    expect(linkProject).not.toHaveBeenCalled();
    expect(pullProductionVariables).not.toHaveBeenCalled();
    expect(project.vercelUrl).toBe("");
    expect(warning).toBeNull();
  });

  it("a project without the key brings the app back with a warning and no .env.local", async () => {
    vi.mocked(pullProductionVariables).mockResolvedValue({});
    const { warning } = await bringBack(app("loja"), () => {});
    expect(warning).toBe(NO_PROJECT_KEY);
    expect(files.has(`${ROOT}/loja/.env.local`)).toBe(false);
    expect(loadProjects()).toHaveLength(1);
  });

  it("a failed link is the link step's failure, and no card is added", async () => {
    vi.mocked(linkProject).mockRejectedValue(
      new OperationError("A Vercel recusou o vínculo.", { details: "HTTP 403" }),
    );
    const failure = (await bringBack(app("loja"), () => {}).catch((e) => e)) as CreationError;
    expect(failure.step).toBe(2);
    expect(failure.message).toBe("A Vercel recusou o vínculo.");
    expect(failure.details).toBe("HTTP 403");
    expect(loadProjects()).toEqual([]);
  });
});
