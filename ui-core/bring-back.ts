// Bringing apps back onto this computer from the user's own accounts: every GitHub repository
// made from the app template that the list lacks, cloned into the projects folder (or a folder
// that already holds that repository adopted), linked to its Vercel project, its .env.local
// rebuilt from the project's production variables, and its card added to the list.
import { CreationError } from "./creation-error";
import { ENV_NAMES, writeProjectEnv } from "./env-file";
import {
  cloneRepository,
  listAppRepositories,
  repositoryOfFolder,
  type AppRepository,
} from "./github-repos";
import { fileService } from "./host";
import { projectFolder, projectsRoot } from "./pipeline";
import { addProject, type ProjectRecord } from "./store";
import { stepFailure } from "./operation-error";
import { linkedProject, linkProject } from "./vercel";
import { projectAddresses, pullProductionVariables } from "./vercel-projects";

/** An app of the user's accounts that is not in the list. */
export interface ReturningApp {
  readonly repository: AppRepository;
  /** The production address of the Vercel project of the same name, when there is one. */
  readonly address: string | null;
}

export const LOOKUP_FAILURE = "Não foi possível procurar seus apps no GitHub.";

const sameName = (a: string, b: string) => a.toLowerCase() === b.toLowerCase();

/**
 * The repositories made from `template` whose app is not in `listed` (by name, or by the
 * folder a card already uses), each with its Vercel address. One look at GitHub and one at
 * Vercel for all of them.
 */
export async function findReturningApps(
  template: string,
  listed: readonly ProjectRecord[],
): Promise<ReturningApp[]> {
  const repositories = await listAppRepositories(template);
  const missing = repositories.filter((repo) => !listed.some((p) => sameName(p.name, repo.name)));
  if (missing.length === 0) return [];
  // Without Vercel the apps still come back; their cards then have no address yet.
  const addresses = await projectAddresses().catch(() => new Map<string, string>());
  return missing.map((repository) => ({
    repository,
    address: addresses.get(repository.name.toLowerCase()) ?? addresses.get(repository.name) ?? null,
  }));
}

export const BRING_BACK_STEPS = [
  "Copiando do GitHub...",
  "Vinculando à Vercel...",
  "Buscando as configurações na Vercel...",
] as const;

export const FOREIGN_FOLDER = (name: string) =>
  `Já existe uma pasta “${name}” em Documentos/VelartoProjects que não é deste app; ela foi deixada como está.`;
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

  let warning: string | null = null;
  let apiKey = "";
  if (app.address !== null) {
    report(2, BRING_BACK_STEPS[1]);
    await step(2, "Não foi possível vincular o app à Vercel.", async () => {
      if ((await linkedProject(folder)) === null) await linkProject(folder, repository.name, 2);
    });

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
    vercelUrl: app.address ?? "",
    localPath: folder,
    apiKey,
    createdAt: isoDate(repository.createdAt),
  };
  addProject(project);
  return { project, warning };
}

/** GitHub's "2024-05-01T12:00:00Z" in the list's form (with milliseconds). */
function isoDate(text: string): string {
  const date = new Date(text);
  return Number.isNaN(date.getTime()) ? new Date().toISOString() : date.toISOString();
}
