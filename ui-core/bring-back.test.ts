import { beforeEach, describe, expect, it, vi } from "vitest";
import {
  bringBack,
  findReturningApps,
  FOREIGN_FOLDER,
  NO_PROJECT_KEY,
  type ReturningApp,
} from "./bring-back";
import { CreationError } from "./creation-error";
import { cloneRepository, listAppRepositories, repositoryOfFolder } from "./github-repos";
import { loadProjects, type ProjectRecord } from "./store";
import { installFakeHost, type FakeHost } from "./testing/fake-host";
import { OperationError } from "./operation-error";
import { linkedProject, linkProject } from "./vercel";
import { projectAddresses, pullProductionVariables } from "./vercel-projects";

vi.mock("./github-repos", () => ({
  listAppRepositories: vi.fn(),
  cloneRepository: vi.fn(),
  repositoryOfFolder: vi.fn(),
}));
vi.mock("./vercel", () => ({ linkedProject: vi.fn(), linkProject: vi.fn() }));
vi.mock("./vercel-projects", () => ({
  projectAddresses: vi.fn(),
  pullProductionVariables: vi.fn(),
}));

const ROOT = "/home/ana/Documents/VelartoProjects";
const TEMPLATE = "orvessa/velarto-template";

let host: FakeHost;
let files: Map<string, string>;
let folders: Set<string>;

const repository = (name: string) => ({
  fullName: `ana/${name}`,
  name,
  createdAt: "2026-02-01T12:00:00Z",
});
const app = (name: string, address: string | null = `https://${name}.vercel.app`) =>
  ({ repository: repository(name), address }) satisfies ReturningApp;

beforeEach(() => {
  vi.resetAllMocks();
  window.localStorage.clear();
  files = new Map();
  folders = new Set();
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
  vi.mocked(cloneRepository).mockImplementation(async (_name, folder) => {
    folders.add(folder);
  });
  vi.mocked(linkedProject).mockResolvedValue(null);
  vi.mocked(pullProductionVariables).mockResolvedValue({
    NEXT_PUBLIC_API_URL: "https://api.velarto.app/api/v1",
    NEXT_PUBLIC_PROJECT_KEY: "pk_loja",
  });
});

describe("finding the apps to bring back", () => {
  it("offers the template's repositories the list lacks, each with its Vercel address", async () => {
    vi.mocked(listAppRepositories).mockResolvedValue([
      repository("loja"),
      repository("Bolos"),
      repository("agenda"),
    ]);
    vi.mocked(projectAddresses).mockResolvedValue(new Map([["loja", "https://loja.vercel.app"]]));
    const listed = [{ name: "bolos" } as ProjectRecord];
    const found = await findReturningApps(TEMPLATE, listed);
    expect(listAppRepositories).toHaveBeenCalledWith(TEMPLATE);
    expect(found).toEqual([
      { repository: repository("loja"), address: "https://loja.vercel.app" },
      { repository: repository("agenda"), address: null },
    ]);
  });

  it("Vercel out of reach still offers the apps, without addresses", async () => {
    vi.mocked(listAppRepositories).mockResolvedValue([repository("loja")]);
    vi.mocked(projectAddresses).mockRejectedValue(new Error("offline"));
    expect(await findReturningApps(TEMPLATE, [])).toEqual([
      { repository: repository("loja"), address: null },
    ]);
  });
});

describe("bringing one app back", () => {
  it("clones, links, rebuilds .env.local as creation writes it, and adds the card", async () => {
    const { project, warning } = await bringBack(app("loja"), () => {});
    expect(cloneRepository).toHaveBeenCalledWith("ana/loja", `${ROOT}/loja`);
    expect(linkProject).toHaveBeenCalledWith(`${ROOT}/loja`, "loja", 2);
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
    });
    expect(loadProjects()).toEqual([project]);
  });

  it("adopts a folder that already holds the repository, keeping its link", async () => {
    folders.add(`${ROOT}/loja`);
    vi.mocked(repositoryOfFolder).mockResolvedValue("Ana/Loja");
    vi.mocked(linkedProject).mockResolvedValue({ projectId: "prj_1", orgId: "team_1" });
    await bringBack(app("loja"), () => {});
    expect(cloneRepository).not.toHaveBeenCalled();
    expect(linkProject).not.toHaveBeenCalled();
    expect(loadProjects()).toHaveLength(1);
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
    const { project } = await bringBack(app("agenda", null), () => {});
    expect(linkProject).not.toHaveBeenCalled();
    expect(pullProductionVariables).not.toHaveBeenCalled();
    expect(project.vercelUrl).toBe("");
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
