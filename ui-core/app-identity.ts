// What an app owns, known by the ids recorded when it made them: its Vercel project and team,
// its GitHub repository. Every step that changes one of them checks first that what it is
// about to touch is that very one, whatever the folder says today.
import { classifyVercelFailure, combinedOutput, lastLines, type NamedTeam } from "./classify";
import { CreationError } from "./creation-error";
import { repositoryFacts, repositoryOfFolder } from "./github-repos";
import { stepFailure } from "./operation-error";
import { runTool } from "./runner";
import type { ProjectRecord } from "./store";
import { VERCEL_COMMANDS } from "./tool-commands";
import { linkedProject, PROJECT_LOOKUP_FAILURE } from "./vercel";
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
