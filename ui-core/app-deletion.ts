// Deleting an app for good: its Vercel project, its GitHub repository and its folder (to the
// system's trash), then its card. Everything is found and checked while it is all still in
// place, before anything goes; a record written before the first step lets a later run (after
// a failure, or a crash) finish what is left without finding anything again.
import { CreationError } from "./creation-error";
import { errorText } from "./errors";
import { stepFailure } from "./operation-error";
import {
  checkRepositoryDeletion,
  deleteRepository,
  repositoryFacts,
  repositoryOfFolder,
  requestDeleteScope,
  type RepositoryFacts,
} from "./github-repos";
import { git } from "./git";
import { fileService, hostCommands, pathService } from "./host";
import { PROJECTS_FOLDER_NAME } from "./constants";
import { projectFolder } from "./pipeline";
import type { LoginPrompt } from "./setup/requirements";
import {
  loadPlainSettings,
  loadProject,
  removeProject,
  updateProject,
  type DeletionPart,
  type DeletionRecord,
  type ProjectRecord,
} from "./store";
import { linkedProject } from "./vercel";
import { linkedProjectPresent, removeLinkedProject } from "./vercel-projects";

export const DELETION_STEPS = [
  "Conferindo o app, as contas e a permissão do GitHub...",
  "Removendo o site da Vercel...",
  "Apagando o repositório do GitHub...",
  "Mandando a pasta para a Lixeira...",
] as const;

/** The step each part is shown under (the checks are step 1). */
const PART_STEP = { vercel: 2, github: 3, folder: 4 } as const satisfies Record<
  DeletionPart,
  number
>;

const PART_FAILURE = {
  vercel: "Não foi possível remover o projeto da Vercel.",
  github: "Não foi possível apagar o repositório do GitHub.",
  folder: "Não foi possível mandar a pasta do app para a Lixeira.",
} as const satisfies Record<DeletionPart, string>;

export const NOTHING_DELETED = "Nada foi apagado.";
const CHECK_FAILURE = `Não foi possível conferir o app antes de excluir. ${NOTHING_DELETED}`;

export const FOLDER_ELSEWHERE = (name: string) =>
  `A pasta deste app não é a pasta ${name} de Documentos/${PROJECTS_FOLDER_NAME}, então o Velarto Hub não a apaga. ${NOTHING_DELETED}`;
export const FOLDER_MISSING =
  "A pasta do app não existe mais neste computador, então não dá para ter certeza de qual repositório e qual projeto da Vercel são dele. Traga o app de volta com “Trazer meus apps” e exclua depois, ou use “Remover da lista”. Nada foi apagado.";
export const NO_REPOSITORY =
  "A pasta deste app não está ligada a um repositório do GitHub, então não sei qual repositório apagar. Nada foi apagado.";
export const NO_VERCEL_LINK =
  "A pasta deste app não está vinculada a um projeto da Vercel (falta .vercel/project.json), então não sei qual projeto remover. Nada foi apagado.";
export const OTHER_VERCEL_PROJECT = (name: string, linked: string) =>
  `A pasta deste app está vinculada a outro projeto da Vercel (“${linked}”), não ao projeto “${name}”. Nada foi apagado.`;
export const LINK_CHANGED =
  "A pasta do app foi vinculada a outro projeto da Vercel depois que a exclusão começou, então o Velarto Hub não remove nenhum. O que já foi apagado continua apagado.";
export const OTHER_REPOSITORY = (origin: string, own: string) =>
  `A pasta deste app envia para o repositório “${origin}” do GitHub, que não é o que o app criou (“${own}”). Nada foi apagado.`;
export const UNPROVEN_REPOSITORY = (repository: string, name: string) =>
  `Não há como ter certeza de que o repositório “${repository}” do GitHub é o do app “${name}” (ele não tem o nome do app ou não foi feito a partir do modelo de aplicativo), então o Velarto Hub não o apaga. Nada foi apagado.`;
export const REPOSITORY_CHANGED =
  "O repositório do app no GitHub mudou depois que a exclusão começou, então o Velarto Hub não o apaga. O que já foi apagado continua apagado.";
export const DELETE_PERMISSION_REFUSED =
  "O GitHub não deu a permissão para apagar repositórios (delete_repo). Nada foi apagado.";

export type DeletionReport = (step: number, detail: string) => void;
export type PermissionPrompt = (prompt: LoginPrompt) => void;

const refuse = (message: string) => new CreationError(1, message);

/**
 * Checks that the whole deletion can finish and finds what it deletes; deletes nothing. The
 * GitHub permission to delete repositories is asked here when missing (the browser opens and
 * the code goes to `prompt`), so no part goes before the last one is sure to be allowed.
 */
export async function planDeletion(
  project: ProjectRecord,
  report: DeletionReport,
  prompt: PermissionPrompt,
): Promise<DeletionRecord> {
  try {
    return await checkEverything(project, report, prompt);
  } catch (failure) {
    throw stepFailure(failure, 1, CHECK_FAILURE);
  }
}

async function checkEverything(
  project: ProjectRecord,
  report: DeletionReport,
  prompt: PermissionPrompt,
): Promise<DeletionRecord> {
  report(1, "Conferindo a pasta do app...");
  const folder = project.localPath;
  // Only the folder creation would have made for this name is ever sent to the trash.
  const ownFolder = await pathService.normalize(await projectFolder(project.name));
  if ((await pathService.normalize(folder)) !== ownFolder) {
    throw refuse(FOLDER_ELSEWHERE(project.name));
  }
  if (!(await fileService.exists(folder))) throw refuse(FOLDER_MISSING);
  // The trash's own checks (a link on the way, a folder elsewhere), asked while nothing is gone.
  try {
    await hostCommands.checkProjectToTrash(folder);
  } catch (failure) {
    throw refuse(`${errorText(failure)} ${NOTHING_DELETED}`);
  }

  report(1, "Conferindo o repositório do GitHub...");
  const own = await ownRepository(project);

  report(1, "Conferindo o projeto da Vercel...");
  let vercelProjectId: string | null = null;
  const link = await linkedProject(folder);
  if (link === null) {
    // An app that never reached Vercel has nothing there to remove.
    if (project.vercelUrl !== "") throw refuse(NO_VERCEL_LINK);
  } else {
    // The project is later removed by the link's id and team, so the CLI's current team and
    // any other project of the same name never come into it.
    if (link.projectName !== undefined && link.projectName !== project.name)
      throw refuse(OTHER_VERCEL_PROJECT(project.name, link.projectName));
    // The ids recorded when the app made its project win over what the folder says today.
    const otherId = project.vercelProjectId && link.projectId !== project.vercelProjectId;
    const otherTeam = project.vercelTeamId && link.orgId !== project.vercelTeamId;
    if (otherId || otherTeam)
      throw refuse(OTHER_VERCEL_PROJECT(project.name, link.projectName ?? link.projectId));
    // A project already gone from Vercel leaves nothing there to remove.
    const team = project.vercelTeamName ?? null;
    if (await linkedProjectPresent(folder, project.name, team)) vercelProjectId = link.projectId;
  }

  // The repository must be the signed-in user's and deletable before the site goes.
  const repository = own?.fullName ?? null;
  if (repository !== null) {
    report(1, "Conferindo a permissão para apagar o repositório...");
    if ((await checkRepositoryDeletion(repository)) === "needs-permission") {
      await requestDeleteScope(prompt);
      if ((await checkRepositoryDeletion(repository)) === "needs-permission")
        throw refuse(DELETE_PERMISSION_REFUSED);
    }
  }
  return {
    startedAt: new Date().toISOString(),
    repository,
    ...(own !== null && { repositoryId: own.id }),
    vercelProjectId,
    done: [],
  };
}

/**
 * The app's own repository as GitHub knows it now, or null when GitHub says it is gone: the
 * one recorded by its id when the app made it (the folder's origin must be that one too), or,
 * for an app recorded before ids were, the folder's origin once it proves to be the app's (its
 * name, made from the template). Refuses anything else.
 */
async function ownRepository(project: ProjectRecord): Promise<RepositoryFacts | null> {
  const origin = await repositoryOfFolder(project.localPath);
  if (project.githubRepoId) {
    const own = await repositoryFacts({ id: project.githubRepoId });
    const named = own?.fullName ?? project.githubRepo ?? project.name;
    if (origin === null) throw refuse(NO_REPOSITORY);
    const sent = await repositoryFacts({ fullName: origin });
    if (sent?.id !== project.githubRepoId) throw refuse(OTHER_REPOSITORY(origin, named));
    return own;
  }
  if (origin === null) throw refuse(NO_REPOSITORY);
  const facts = await repositoryFacts({ fullName: origin });
  if (facts === null) return null;
  const template = loadPlainSettings().templateRepo.toLowerCase();
  const name = facts.fullName.split("/")[1]?.toLowerCase();
  if (name !== project.name.toLowerCase() || facts.template?.toLowerCase() !== template) {
    throw refuse(UNPROVEN_REPOSITORY(facts.fullName, project.name));
  }
  return facts;
}

const PARTS_IN_ORDER: readonly DeletionPart[] = ["vercel", "github", "folder"];

/** What each part does; each answers whether there was anything left to delete. */
const PART_WORK = {
  vercel: async (project, record) => {
    if (record.vercelProjectId === null) return;
    const link = await linkedProject(project.localPath);
    if (link?.projectId !== record.vercelProjectId) throw new CreationError(2, LINK_CHANGED);
    await removeLinkedProject(project.localPath, project.name, project.vercelTeamName ?? null);
  },
  github: async (_project, record, prompt) => {
    if (record.repository === null) return;
    if (record.repositoryId !== undefined) {
      // The name checked may have changed hands since: only the id says it is still the app's.
      const now = await repositoryFacts({ id: record.repositoryId });
      if (now === null) return;
      if (now.fullName.toLowerCase() !== record.repository.toLowerCase()) {
        throw new CreationError(3, REPOSITORY_CHANGED);
      }
    }
    // Finishing later may meet a login without the permission (signed in again meanwhile).
    if ((await checkRepositoryDeletion(record.repository)) === "needs-permission")
      await requestDeleteScope(prompt);
    await deleteRepository(record.repository);
  },
  folder: async (project) => {
    if (!(await fileService.exists(project.localPath))) return;
    await hostCommands.moveProjectToTrash(project.localPath);
  },
} as const satisfies Record<
  DeletionPart,
  (project: ProjectRecord, record: DeletionRecord, prompt: PermissionPrompt) => Promise<void>
>;

const PART_DETAIL = {
  vercel: "Removendo o projeto da Vercel...",
  github: "Apagando o repositório do GitHub...",
  folder: "Mandando a pasta para a Lixeira...",
} as const satisfies Record<DeletionPart, string>;

/**
 * Deletes what `record` names, skipping the parts already gone, then takes the card off the
 * list. The record is stored before the first part and after each, so a failure or a crash
 * leaves it on the card to finish from. Rejects with a CreationError of the failed step.
 */
export async function runDeletion(
  project: ProjectRecord,
  record: DeletionRecord,
  report: DeletionReport,
  prompt: PermissionPrompt = () => {},
): Promise<void> {
  let current: DeletionRecord = record;
  const store = (next: DeletionRecord) => {
    current = next;
    const stored = loadProject(project.id) ?? project;
    updateProject({ ...stored, deleting: next });
  };
  store(current);
  for (const part of PARTS_IN_ORDER) {
    if (current.done.includes(part)) continue;
    const step = PART_STEP[part];
    report(step, PART_DETAIL[part]);
    try {
      await PART_WORK[part](project, current, prompt);
    } catch (failure) {
      throw stepFailure(failure, step, PART_FAILURE[part]);
    }
    store({ ...current, done: [...current.done, part] });
  }
  removeProject(project.id);
}

/** What the confirmation names before the user types the app's name; read from this computer only. */
export interface DeletionPreview {
  /** "owner/name" of the app's GitHub repository, as the app knows it. */
  readonly repository: string | null;
  /** The app's Vercel project and its address; null when the app has none it can prove. */
  readonly vercel: { readonly name: string; readonly address: string } | null;
  /** Whether the folder holds work GitHub lacks (changes not saved, commits not sent). */
  readonly unsentWork: boolean;
}

export const UNSENT_WORK =
  "Esta pasta tem alterações que não estão no GitHub: com o repositório apagado, elas ficam só na cópia da pasta que vai para a Lixeira.";

/** The names and the unsent work the confirmation shows; never rejects. */
export async function previewDeletion(project: ProjectRecord): Promise<DeletionPreview> {
  const folder = project.localPath;
  const quietly = <T>(work: Promise<T>) => work.catch(() => null);
  const [origin, link, status, ahead] = await Promise.all([
    project.githubRepo ? Promise.resolve(project.githubRepo) : quietly(repositoryOfFolder(folder)),
    quietly(linkedProject(folder)),
    quietly(git(["status", "--porcelain"], folder)),
    quietly(git(["rev-list", "--count", "@{upstream}..HEAD"], folder)),
  ]);
  const dirty = status?.success === true && status.stdout.trim() !== "";
  const unsent = ahead?.success === true && Number.parseInt(ahead.stdout.trim(), 10) > 0;
  return {
    repository: origin ?? null,
    vercel: link ? { name: link.projectName ?? project.name, address: project.vercelUrl } : null,
    unsentWork: dirty || unsent,
  };
}
