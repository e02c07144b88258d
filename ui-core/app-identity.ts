// What an app owns, known by the ids recorded when it made them: its Vercel project and team,
// its GitHub repository. Every step that changes one of them checks first that what it is
// about to touch is that very one, whatever the folder says today.
import { classifyVercelFailure, combinedOutput, lastLines, type NamedTeam } from "./classify";
import { CreationError } from "./creation-error";
import { repositoryFacts, repositoryOfFolder } from "./github-repos";
import { stepFailure } from "./operation-error";
import { git } from "./git";
import { runTool } from "./runner";
import { loadPlainSettings, loadProject, updateProject, type ProjectRecord } from "./store";
import { VERCEL_COMMANDS } from "./tool-commands";
import { linkedProject, listProductionDeployments, PROJECT_LOOKUP_FAILURE } from "./vercel";
import { commitOfDeployment } from "./vercel-output";
import { loadVercelAccount, personalTeam, TEAMS_TIMEOUT_MS } from "./vercel-teams";

/** The team an app's Vercel project belongs to, as its commands name it. */
export interface AppScope {
  readonly id: string;
  /** The team's name when the app knows it, for the sentences that name it. */
  readonly name: string | null;
}

/**
 * The team of an app's project: the one recorded when the app was made; for an app recorded
 * before teams were, the one of the folder's link; for neither, the personal team.
 */
export async function appScope(project: ProjectRecord, step = 1): Promise<AppScope> {
  if (project.vercelTeamId)
    return { id: project.vercelTeamId, name: project.vercelTeamName ?? null };
  const link = await linkedProject(project.localPath);
  if (link) return { id: link.orgId, name: null };
  const personal = personalTeam(await loadVercelAccount(step));
  return { id: personal.id, name: personal.name };
}

export const otherProjectLinked = (name: string, linked: string) =>
  `A pasta do app “${name}” está vinculada a outro projeto da Vercel (“${linked}”), não ao que o app criou. Nada foi alterado.`;

/**
 * Stops (with a CreationError of `step`) when the folder's link names another project than
 * the one the app recorded as its own: publishing or going back would go live over it. A
 * record without ids, or a folder without a link, has nothing to compare.
 */
export async function checkOwnLink(project: ProjectRecord, step: number): Promise<void> {
  if (!project.vercelProjectId) return;
  const link = await linkedProject(project.localPath);
  if (!link) return;
  const sameTeam = !project.vercelTeamId || link.orgId === project.vercelTeamId;
  if (link.projectId === project.vercelProjectId && sameTeam) return;
  throw new CreationError(
    step,
    otherProjectLinked(project.name, link.projectName ?? link.projectId),
  );
}

/** The project the app made is not where it was (removed on Vercel's site, or never made). */
export const ownProjectGone = (name: string, another: boolean) =>
  another
    ? `O projeto da Vercel que o app “${name}” criou não existe mais; outro projeto tem esse nome agora, e o Velarto Hub não publica nele. Nada foi alterado.`
    : `O projeto da Vercel que o app “${name}” criou não existe mais. Nada foi alterado.`;

// What 60.1.3 prints, as text or as its agent payload, for a project id it cannot find.
const NO_SUCH_PROJECT =
  /There is no project for "|"reason":\s*"project_not_found"|No such project exists/;

/**
 * Before anything others see moves: the app's project (the recorded one, else the link's) is
 * there in its team, and the signed-in account reaches that team. One run of the CLI; an app
 * that never reached Vercel has nothing to look at. Fails with a CreationError of `step`.
 */
export async function checkOwnProject(
  project: ProjectRecord,
  team: NamedTeam,
  step: number,
): Promise<void> {
  const id = project.vercelProjectId ?? (await linkedProject(project.localPath))?.projectId;
  if (!id) return;
  const result = await runTool("vercel", VERCEL_COMMANDS.projectInspectIn(id, team.id), null, {
    timeoutMs: TEAMS_TIMEOUT_MS,
  });
  if (result.success) return;
  if (!result.timedOut && !result.spawnFailed && NO_SUCH_PROJECT.test(combinedOutput(result))) {
    throw new CreationError(step, ownProjectGone(project.name, false), {
      details: lastLines(combinedOutput(result), 12),
    });
  }
  throw classifyVercelFailure(step, result, PROJECT_LOOKUP_FAILURE, team);
}

export const otherRepository = (name: string, origin: string, own: string) =>
  `A pasta do app “${name}” envia para o repositório “${origin}” do GitHub, que não é o que o app criou (“${own}”). Nada foi alterado.`;
export const ownRepositoryGone = (name: string, own: string) =>
  `O repositório “${own}” do app “${name}” não está mais no GitHub. Nada foi alterado.`;

/**
 * Before anything others see moves: the folder's origin is the repository the app recorded
 * (by GitHub's id, whatever it is called now). A record without the id has nothing to compare.
 * Fails with a CreationError of `step`.
 */
export async function checkOwnRepository(project: ProjectRecord, step: number): Promise<void> {
  if (!project.githubRepoId) return;
  const own = project.githubRepo ?? project.name;
  const origin = await repositoryOfFolder(project.localPath);
  if (origin === null) throw new CreationError(step, otherRepository(project.name, "?", own));
  let facts;
  try {
    facts = await repositoryFacts({ fullName: origin });
  } catch (failure) {
    throw stepFailure(failure, step, "Não foi possível consultar o repositório no GitHub.");
  }
  if (facts === null) throw new CreationError(step, ownRepositoryGone(project.name, own));
  if (facts.id !== project.githubRepoId) {
    throw new CreationError(step, otherRepository(project.name, facts.fullName, own));
  }
}

/** How many production deployments are read to find one made from the app's own commits. */
export const PROOF_DEPLOYMENTS = 20;

/**
 * Whether the Vercel project `name` of `team` (the folder's link when `folder` is given) holds
 * a production deployment made from one of the commits of the repository cloned in `folder`:
 * what proves a project is the app's, where a name proves nothing.
 */
export async function deployedFromRepository(
  folder: string,
  name: string,
  team: NamedTeam,
  linked: boolean,
): Promise<boolean> {
  const listed = await listProductionDeployments(
    linked ? folder : null,
    name,
    team,
    PROOF_DEPLOYMENTS,
  );
  for (const deployment of listed.deployments ?? []) {
    const commit = commitOfDeployment(deployment);
    if (commit === null) continue;
    if ((await git(["cat-file", "-e", `${commit}^{commit}`], folder)).success) return true;
  }
  return false;
}

/**
 * A record made by an earlier release, which kept no ids, gets them the first time they are
 * proven: the repository when the folder's origin is the app's name made from the template,
 * the Vercel project when the one its link names holds a deployment of the repository's own
 * commits. Nothing is recorded on a name alone, and a record that cannot be proven works as
 * before. Returns the record as stored; never rejects.
 */
export async function proveOlderRecord(project: ProjectRecord): Promise<ProjectRecord> {
  if (project.githubRepoId && project.vercelProjectId) return project;
  let proven: ProjectRecord = project;
  const folder = project.localPath;
  try {
    if (!project.githubRepoId) {
      const origin = await repositoryOfFolder(folder);
      const facts = origin ? await repositoryFacts({ fullName: origin }) : null;
      const template = loadPlainSettings().templateRepo.toLowerCase();
      const name = facts?.fullName.split("/")[1]?.toLowerCase();
      if (
        facts &&
        name === project.name.toLowerCase() &&
        facts.template?.toLowerCase() === template
      ) {
        proven = { ...proven, githubRepoId: facts.id, githubRepo: facts.fullName };
      }
    }
    const link = await linkedProject(folder);
    const sameTeam = !project.vercelTeamId || link?.orgId === project.vercelTeamId;
    if (!project.vercelProjectId && link && sameTeam) {
      const team = { id: link.orgId, name: project.vercelTeamName ?? null };
      if (await deployedFromRepository(folder, project.name, team, true)) {
        proven = { ...proven, vercelProjectId: link.projectId, vercelTeamId: link.orgId };
      }
    }
  } catch {
    // Nothing proven this time; the next publication asks again.
  }
  if (proven === project) return project;
  const stored = { ...(loadProject(project.id) ?? project), ...idsOf(proven) };
  updateProject(stored);
  return stored;
}

function idsOf(record: ProjectRecord): Partial<ProjectRecord> {
  const { githubRepoId, githubRepo, vercelProjectId, vercelTeamId } = record;
  return {
    ...(githubRepoId !== undefined && { githubRepoId, githubRepo }),
    ...(vercelProjectId !== undefined && { vercelProjectId, vercelTeamId }),
  };
}
