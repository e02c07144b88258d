// Bringing apps back onto this computer from the user's own accounts: every GitHub repository
// made from the app template that the list lacks, cloned into the projects folder (or a folder
// that already holds that repository adopted), linked to its Vercel project, its .env.local
// rebuilt from the project's production variables, and its card added to the list.
import { CreationError } from "./creation-error";
import { ENV_NAMES, writeProjectEnv } from "./env-file";
import {
  cloneRepository,
  listAppRepositories,
  repositoryFacts,
  repositoryOfFolder,
  type AppRepository,
} from "./github-repos";
import { fileService } from "./host";
import { projectFolder, projectsRoot } from "./pipeline";
import { addProject, type ProjectRecord } from "./store";
import { stepFailure } from "./operation-error";
import { deployedFromRepository } from "./app-identity";
import { linkedProject, linkProject } from "./vercel";
import { listProjects, pullProductionVariables } from "./vercel-projects";
import { loadVercelAccount, type VercelTeam } from "./vercel-teams";

/** A Vercel project that may be an app's: one of its name, in one of the user's teams. */
export interface ProjectCandidate {
  readonly projectId: string;
  readonly name: string;
  readonly team: VercelTeam;
  readonly address: string | null;
}

/** An app of the user's accounts that is not in the list. */
export interface ReturningApp {
  readonly repository: AppRepository;
  /**
   * The production address of the project of the app's name, the personal team's first, when
   * there is one; which project is the app's is proven only once its repository is here.
   */
  readonly address: string | null;
  /** The projects of the app's name in every team, the personal team's first. */
  readonly candidates: readonly ProjectCandidate[];
  /** Why no project could be looked for (Vercel could not be asked), or null. */
  readonly vercelUnknown: string | null;
}

export const LOOKUP_FAILURE = "Não foi possível procurar seus apps no GitHub.";

const sameName = (a: string, b: string) => a.toLowerCase() === b.toLowerCase();

export const VERCEL_UNKNOWN =
  "Não consegui consultar a Vercel agora; o app volta sem o site, e você pode trazê-lo de novo depois.";

/** Every project of every team the user belongs to, the personal team's first. */
async function projectsOfEveryTeam(): Promise<ProjectCandidate[]> {
  const account = await loadVercelAccount(1);
  const lists = await Promise.all(
    account.teams.map(async (team) =>
      (await listProjects(team.id)).map((project) => ({
        projectId: project.id,
        name: project.name,
        team,
        address: project.address,
      })),
    ),
  );
  return lists.flat();
}

/**
 * The repositories made from `template` whose app is not in `listed` (by name, or by the
 * folder a card already uses), each with the projects of its name in the user's teams. One
 * look at GitHub, and one at Vercel per team, for all of them.
 */
export async function findReturningApps(
  template: string,
  listed: readonly ProjectRecord[],
): Promise<ReturningApp[]> {
  const repositories = await listAppRepositories(template);
  const missing = repositories.filter((repo) => !listed.some((p) => sameName(p.name, repo.name)));
  if (missing.length === 0) return [];
  // Without Vercel the apps still come back; their cards then have no site, and say why.
  let projects: ProjectCandidate[] = [];
  let vercelUnknown: string | null = null;
  try {
    projects = await projectsOfEveryTeam();
  } catch {
    vercelUnknown = VERCEL_UNKNOWN;
  }
  return missing.map((repository) => {
    const candidates = projects.filter((project) => sameName(project.name, repository.name));
    return {
      repository,
      address: candidates.find((candidate) => candidate.address !== null)?.address ?? null,
      candidates,
      vercelUnknown,
    };
  });
}

/** Whether `candidate` is the app's project, proven by its deployments' commits. */
const provenOwn = (candidate: ProjectCandidate, folder: string) =>
  deployedFromRepository(
    folder,
    candidate.name,
    { id: candidate.team.id, name: candidate.team.name },
    false,
  );

export const NO_PROVEN_PROJECT =
  "O app voltou sem o site: nenhum projeto da Vercel com esse nome foi publicado a partir deste repositório, então nenhum foi vinculado.";

export const BRING_BACK_STEPS = [
  "Copiando do GitHub...",
  "Vinculando à Vercel...",
  "Buscando as configurações na Vercel...",
] as const;

export const FOREIGN_FOLDER = (name: string) =>
  `Já existe uma pasta “${name}” em Documentos/VelartoProjects que não é deste app; ela foi deixada como está.`;
export const repositoryGone = (name: string) => `O repositório “${name}” não está mais no GitHub.`;
export const NO_PROJECT_KEY =
  "O app voltou, mas a Vercel não tem a chave do projeto (NEXT_PUBLIC_PROJECT_KEY), então o .env.local não foi escrito.";

export interface BroughtBack {
  readonly project: ProjectRecord;
  /** Something the user should know; the app is in the list all the same. */
  readonly warning: string | null;
}

/** Runs one step; any failure becomes that step's CreationError. */
async function step<T>(number: number, fallback: string, work: () => Promise<T>): Promise<T> {
  try {
    return await work();
  } catch (failure) {
    throw stepFailure(failure, number, fallback);
  }
}

/** A stable id for an app whose id on the server is not known here. */
export function returningAppId(repository: AppRepository): string {
  return `github:${repository.fullName.toLowerCase()}`;
}

/**
 * Brings one app back and adds its card. A folder of the app's name that is not a copy of its
 * repository is never touched (the whole app is refused). Rejects with a CreationError whose
 * step is the one of BRING_BACK_STEPS that failed.
 */
export async function bringBack(
  app: ReturningApp,
  report: (step: number, detail: string) => void,
): Promise<BroughtBack> {
  const { repository } = app;
  const folder = await projectFolder(repository.name);

  report(1, BRING_BACK_STEPS[0]);
  const github = await step(1, "Não foi possível copiar o app do GitHub.", async () => {
    const facts = await repositoryFacts({ fullName: repository.fullName });
    if (facts === null) throw new CreationError(1, repositoryGone(repository.fullName));
    return facts;
  });
  await step(1, "Não foi possível copiar o app do GitHub.", async () => {
    if (await fileService.exists(folder)) {
      const origin = await repositoryOfFolder(folder);
      if (origin === null || !sameName(origin, repository.fullName)) {
        throw new CreationError(1, FOREIGN_FOLDER(repository.name));
      }
      report(1, "A pasta já tem este app — reaproveitando.");
      return;
    }
    await fileService.mkdir(await projectsRoot(), true);
    await cloneRepository(repository.fullName, folder);
  });

  let warning: string | null = app.vercelUnknown;
  let apiKey = "";
  let own: ProjectCandidate | null = null;
  if (app.candidates.length > 0) {
    report(2, BRING_BACK_STEPS[1]);
    own = await step(2, "Não foi possível vincular o app à Vercel.", async () => {
      for (const candidate of app.candidates) {
        if (!(await provenOwn(candidate, folder))) continue;
        const team = { id: candidate.team.id, name: candidate.team.name };
        const link = await linkedProject(folder);
        // A link to anything else (another team's project of the same name) is never used.
        if (link?.projectId !== candidate.projectId || link.orgId !== candidate.team.id) {
          // By the project's id, in its team: the very project proven, whatever its name.
          await linkProject(folder, candidate.projectId, team, 2);
          const linked = await linkedProject(folder);
          if (linked?.projectId !== candidate.projectId) {
            throw new CreationError(
              2,
              "A Vercel vinculou a pasta a outro projeto que não o do app.",
            );
          }
        }
        return candidate;
      }
      return null;
    });
    if (own === null) warning = NO_PROVEN_PROJECT;
  }

  if (own !== null) {
    report(3, BRING_BACK_STEPS[2]);
    await step(3, "Não foi possível buscar as configurações do app na Vercel.", async () => {
      const variables = await pullProductionVariables(folder);
      const apiAddress = variables[ENV_NAMES.apiUrl] ?? "";
      const projectKey = variables[ENV_NAMES.projectKey] ?? "";
      if (projectKey === "" || apiAddress === "") {
        warning = NO_PROJECT_KEY;
        return;
      }
      await writeProjectEnv(folder, apiAddress, projectKey);
      apiKey = projectKey;
    });
  }

  const project: ProjectRecord = {
    id: returningAppId(repository),
    name: repository.name,
    vercelUrl: own?.address ?? "",
    localPath: folder,
    apiKey,
    createdAt: isoDate(repository.createdAt),
    githubRepoId: github.id,
    githubRepo: github.fullName,
    ...(own !== null && {
      vercelProjectId: own.projectId,
      vercelTeamId: own.team.id,
      vercelTeamName: own.team.name,
    }),
  };
  addProject(project);
  return { project, warning };
}

/** GitHub's "2024-05-01T12:00:00Z" in the list's form (with milliseconds). */
function isoDate(text: string): string {
  const date = new Date(text);
  return Number.isNaN(date.getTime()) ? new Date().toISOString() : date.toISOString();
}
