import { beforeEach, describe, expect, it, vi } from "vitest";
import {
  DELETE_PERMISSION_REFUSED,
  FOLDER_ELSEWHERE,
  FOLDER_MISSING,
  NO_REPOSITORY,
  NO_VERCEL_LINK,
  OTHER_REPOSITORY,
  OTHER_VERCEL_PROJECT,
  REPOSITORY_CHANGED,
  UNPROVEN_REPOSITORY,
  planDeletion,
  runDeletion,
  LINK_CHANGED,
} from "./app-deletion";
import { CreationError } from "./creation-error";
import {
  checkRepositoryDeletion,
  deleteRepository,
  repositoryFacts,
  repositoryOfFolder,
  requestDeleteScope,
  type RepositoryFacts,
} from "./github-repos";
import { addProject, loadProject, loadProjects, type ProjectRecord } from "./store";
import { installFakeHost, type FakeHost } from "./testing/fake-host";
import { OperationError } from "./operation-error";
import { linkedProject } from "./vercel";
import { linkedProjectPresent, removeLinkedProject } from "./vercel-projects";

vi.mock("./github-repos", () => ({
  repositoryOfFolder: vi.fn(),
  repositoryFacts: vi.fn(),
  checkRepositoryDeletion: vi.fn(),
  requestDeleteScope: vi.fn(),
  deleteRepository: vi.fn(),
}));
vi.mock("./vercel", () => ({ linkedProject: vi.fn() }));
vi.mock("./vercel-projects", () => ({
  linkedProjectPresent: vi.fn(),
  removeLinkedProject: vi.fn(),
}));

const DOCUMENTS = "/home/ana/Documents";
const FOLDER = `${DOCUMENTS}/VelartoProjects/loja`;
const PROJECT: ProjectRecord = {
  id: "17",
  name: "loja",
  vercelUrl: "https://loja.vercel.app",
  localPath: FOLDER,
  apiKey: "pk_live_1",
  createdAt: "2026-03-01T10:00:00.000Z",
};

const TEMPLATE = "orvessa/velarto-template";
let repositories: Map<string, RepositoryFacts>;
let host: FakeHost;
/** Folders that exist, and what reached the trash, in order. */
let folders: Set<string>;
let trashed: string[];
/** Every visible step, in order: what was deleted. */
let steps: string[];

beforeEach(() => {
  vi.resetAllMocks();
  window.localStorage.clear();
  folders = new Set([FOLDER]);
  trashed = [];
  steps = [];
  host = installFakeHost();
  host.handle("path.documentDir", () => DOCUMENTS);
  host.handle("path.join", ({ parts }) => (parts as string[]).join("/"));
  host.handle("path.normalize", ({ path }) => (path as string).replace(/\/+$/, ""));
  host.handle("fs.exists", ({ path }) => folders.has(path as string));
  host.handle("check_project_to_trash", () => undefined);
  host.handle("move_project_to_trash", ({ projectDir }) => {
    steps.push("folder");
    trashed.push(projectDir as string);
    folders.delete(projectDir as string);
  });
  host.handle("write_project_list_copy", () => undefined);
  vi.mocked(repositoryOfFolder).mockResolvedValue("ana/loja");
  // GitHub as it stands: repository name or id → what it is now.
  repositories = new Map([
    ["ana/loja", { id: "610000001", fullName: "ana/loja", template: TEMPLATE }],
  ]);
  vi.mocked(repositoryFacts).mockImplementation(async (ref) => {
    if ("fullName" in ref) return repositories.get(ref.fullName.toLowerCase()) ?? null;
    return [...repositories.values()].find((facts) => facts.id === ref.id) ?? null;
  });
  vi.mocked(linkedProject).mockResolvedValue({
    projectId: "prj_loja",
    orgId: "team_ana",
    projectName: "loja",
  });
  vi.mocked(checkRepositoryDeletion).mockResolvedValue("ready");
  vi.mocked(linkedProjectPresent).mockResolvedValue(true);
  vi.mocked(removeLinkedProject).mockImplementation(async () => {
    steps.push("vercel");
    return "removed";
  });
  vi.mocked(deleteRepository).mockImplementation(async () => {
    steps.push("github");
    return "deleted";
  });
  addProject(PROJECT);
});

const report = () => {};
const noPrompt = () => {};

describe("what deleting checks before anything goes", () => {
  it.each([
    {
      name: "a folder elsewhere than the app's own place",
      arrange: () => {
        addProject({ ...PROJECT, localPath: "/home/ana/projetos/loja" });
      },
      project: { ...PROJECT, localPath: "/home/ana/projetos/loja" },
      message: FOLDER_ELSEWHERE("loja"),
    },
    { name: "a folder that is gone", arrange: () => folders.clear(), message: FOLDER_MISSING },
    {
      name: "a folder the trash would refuse (reached through a link)",
      arrange: () =>
        host.handle("check_project_to_trash", () => {
          throw new Error("A pasta /x é um link (atalho) para outro lugar; nada foi alterado.");
        }),
      message:
        "A pasta /x é um link (atalho) para outro lugar; nada foi alterado. Nada foi apagado.",
    },
    {
      name: "a folder tied to no GitHub repository",
      arrange: () => vi.mocked(repositoryOfFolder).mockResolvedValue(null),
      message: NO_REPOSITORY,
    },
    {
      name: "an origin pointed at another repository of the account (an older record)",
      arrange: () => {
        vi.mocked(repositoryOfFolder).mockResolvedValue("ana/portfolio");
        repositories.set("ana/portfolio", { id: "7", fullName: "ana/portfolio", template: null });
      },
      message: UNPROVEN_REPOSITORY("ana/portfolio", "loja"),
    },
    {
      name: "an origin pointed at another repository than the one recorded",
      arrange: () => {
        addProject({ ...PROJECT, githubRepoId: "610000001", githubRepo: "ana/loja" });
        vi.mocked(repositoryOfFolder).mockResolvedValue("ana/portfolio");
        repositories.set("ana/portfolio", {
          id: "7",
          fullName: "ana/portfolio",
          template: TEMPLATE,
        });
      },
      project: { ...PROJECT, githubRepoId: "610000001", githubRepo: "ana/loja" },
      message: OTHER_REPOSITORY("ana/portfolio", "ana/loja"),
    },
    {
      name: "the app's repository renamed and a new one made under its old name",
      arrange: () => {
        repositories = new Map([
          ["ana/loja-antiga", { id: "610000001", fullName: "ana/loja-antiga", template: TEMPLATE }],
          ["ana/loja", { id: "8", fullName: "ana/loja", template: TEMPLATE }],
        ]);
      },
      project: { ...PROJECT, githubRepoId: "610000001", githubRepo: "ana/loja" },
      message: OTHER_REPOSITORY("ana/loja", "ana/loja-antiga"),
    },
    {
      name: "a published app whose folder has no Vercel link",
      arrange: () => vi.mocked(linkedProject).mockResolvedValue(null),
      message: NO_VERCEL_LINK,
    },
    {
      name: "a folder linked to another Vercel project",
      arrange: () =>
        vi.mocked(linkedProject).mockResolvedValue({
          projectId: "prj_outro",
          orgId: "team_ana",
          projectName: "outro",
        }),
      message: OTHER_VERCEL_PROJECT("loja", "outro"),
    },
    {
      name: "the GitHub permission refused",
      arrange: () => vi.mocked(checkRepositoryDeletion).mockResolvedValue("needs-permission"),
      message: DELETE_PERMISSION_REFUSED,
    },
  ])("$name: one sentence, nothing deleted", async ({ arrange, project, message }) => {
    arrange();
    const failure = await planDeletion(project ?? PROJECT, report, noPrompt).catch((e) => e);
    expect(failure).toBeInstanceOf(CreationError);
    expect((failure as CreationError).message).toBe(message);
    expect((failure as CreationError).step).toBe(1);
    expect(removeLinkedProject).not.toHaveBeenCalled();
    expect(deleteRepository).not.toHaveBeenCalled();
    expect(trashed).toEqual([]);
    expect(loadProject("17")?.deleting).toBeUndefined();
  });

  it("asks GitHub for the permission once when it is missing, showing the code", async () => {
    vi.mocked(checkRepositoryDeletion)
      .mockResolvedValueOnce("needs-permission")
      .mockResolvedValueOnce("ready");
    vi.mocked(requestDeleteScope).mockImplementation(async (prompt) => {
      prompt({ message: "Confirme no GitHub", code: "ABCD-1234" });
    });
    const prompts: unknown[] = [];
    const record = await planDeletion(PROJECT, report, (p) => prompts.push(p));
    expect(requestDeleteScope).toHaveBeenCalledTimes(1);
    expect(prompts).toEqual([{ message: "Confirme no GitHub", code: "ABCD-1234" }]);
    expect(record).toMatchObject({
      repository: "ana/loja",
      vercelProjectId: "prj_loja",
      done: [],
    });
  });

  it("a repository of another account stops it with the tool layer's sentence", async () => {
    vi.mocked(checkRepositoryDeletion).mockRejectedValue(
      new OperationError("O repositório “ana/loja” não é da conta conectada.", {
        code: "not-owner",
      }),
    );
    const failure = (await planDeletion(PROJECT, report, noPrompt).catch(
      (e) => e,
    )) as CreationError;
    expect(failure).toBeInstanceOf(CreationError);
    expect([failure.step, failure.message]).toEqual([
      1,
      "O repositório “ana/loja” não é da conta conectada.",
    ]);
    expect(removeLinkedProject).not.toHaveBeenCalled();
  });

  it("a Vercel project already gone is not removed again", async () => {
    vi.mocked(linkedProjectPresent).mockResolvedValue(false);
    const record = await planDeletion(PROJECT, report, noPrompt);
    expect(record.vercelProjectId).toBeNull();
    await runDeletion(PROJECT, record, report);
    expect(steps).toEqual(["github", "folder"]);
  });

  it("an app that never reached Vercel has nothing there to remove", async () => {
    vi.mocked(linkedProject).mockResolvedValue(null);
    const record = await planDeletion({ ...PROJECT, vercelUrl: "" }, report, noPrompt);
    expect(record.vercelProjectId).toBeNull();
  });
});

describe("deleting", () => {
  it("removes the Vercel project, then the repository, then sends the folder to the trash and the card away", async () => {
    const record = await planDeletion(PROJECT, report, noPrompt);
    await runDeletion(PROJECT, record, report);
    expect(steps).toEqual(["vercel", "github", "folder"]);
    expect(removeLinkedProject).toHaveBeenCalledWith(FOLDER, "loja", null);
    expect(deleteRepository).toHaveBeenCalledWith("ana/loja");
    expect(trashed).toEqual([FOLDER]);
    expect(loadProjects()).toEqual([]);
  });

  it("a failure mid-way leaves the record on the card; trying again skips what is gone", async () => {
    const record = await planDeletion(PROJECT, report, noPrompt);
    vi.mocked(deleteRepository).mockRejectedValueOnce(
      new OperationError("Não foi possível excluir o repositório no GitHub.", {
        details: "HTTP 502",
      }),
    );
    const failure = (await runDeletion(PROJECT, record, report).catch((e) => e)) as CreationError;
    expect(failure.step).toBe(3);
    expect(failure.message).toBe("Não foi possível excluir o repositório no GitHub.");
    expect(failure.details).toBe("HTTP 502");
    const stored = loadProject("17")!;
    expect(stored.deleting?.done).toEqual(["vercel"]);
    expect(trashed).toEqual([]);

    // Later (after a restart too): the stored record is all it needs.
    await runDeletion(stored, stored.deleting!, report);
    expect(steps).toEqual(["vercel", "github", "folder"]);
    expect(loadProjects()).toEqual([]);
  });

  it("a folder already gone is skipped; the card still leaves the list", async () => {
    const record = await planDeletion(PROJECT, report, noPrompt);
    folders.clear();
    await runDeletion(PROJECT, record, report);
    expect(trashed).toEqual([]);
    expect(loadProjects()).toEqual([]);
  });

  it("the record is written before the first step", async () => {
    const record = await planDeletion(PROJECT, report, noPrompt);
    vi.mocked(removeLinkedProject).mockImplementation(async () => {
      expect(loadProject("17")?.deleting).toEqual(record);
      throw new Error("inesperado");
    });
    const failure = (await runDeletion(PROJECT, record, report).catch((e) => e)) as CreationError;
    expect(failure.step).toBe(2);
    expect(failure.message).toBe("Não foi possível remover o projeto da Vercel.");
    expect(failure.details).toBe("inesperado");
    expect(loadProject("17")?.deleting?.done).toEqual([]);
  });

  it("a folder linked to another project since the deletion began removes nothing on Vercel", async () => {
    const record = await planDeletion(PROJECT, report, noPrompt);
    vi.mocked(linkedProject).mockResolvedValue({ projectId: "prj_novo", orgId: "team_ana" });
    const failure = (await runDeletion(PROJECT, record, report).catch((e) => e)) as CreationError;
    expect(failure.message).toBe(LINK_CHANGED);
    expect(removeLinkedProject).not.toHaveBeenCalled();
    expect(steps).toEqual([]);
  });

  it.each([
    [
      "given to another repository since",
      () => {
        repositories = new Map([
          ["ana/loja-antiga", { id: "610000001", fullName: "ana/loja-antiga", template: TEMPLATE }],
          ["ana/loja", { id: "8", fullName: "ana/loja", template: TEMPLATE }],
        ]);
      },
      REPOSITORY_CHANGED,
    ],
    ["gone from GitHub since", () => repositories.clear(), null],
  ])(
    "the repository's name %s: only its id decides what is deleted",
    async (_case, change, message) => {
      const record = await planDeletion(PROJECT, report, noPrompt);
      expect(record.repositoryId).toBe("610000001");
      change();
      const failure = await runDeletion(PROJECT, record, report).catch((e: unknown) => e);
      expect(deleteRepository).not.toHaveBeenCalled();
      if (message === null) expect(failure).toBeUndefined();
      else expect((failure as CreationError).message).toBe(message);
    },
  );

  it("finishing later asks again for a permission the login no longer has", async () => {
    const record = await planDeletion(PROJECT, report, noPrompt);
    vi.mocked(deleteRepository).mockRejectedValueOnce(
      new OperationError("O GitHub não respondeu."),
    );
    await runDeletion(PROJECT, record, report).catch(() => undefined);
    const stored = loadProject("17")!;
    vi.mocked(checkRepositoryDeletion).mockResolvedValueOnce("needs-permission");
    vi.mocked(requestDeleteScope).mockImplementation(async (prompt) => {
      prompt({ message: "Confirme no GitHub", code: "WXYZ-9876" });
    });
    const prompts: unknown[] = [];
    await runDeletion(stored, stored.deleting!, report, (p) => prompts.push(p));
    expect(prompts).toEqual([{ message: "Confirme no GitHub", code: "WXYZ-9876" }]);
    expect(loadProjects()).toEqual([]);
  });
});
