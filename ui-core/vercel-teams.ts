// The Vercel teams of the signed-in account. Every project lives in a team: accounts today
// have a personal one (the user's `defaultTeamId`) and may belong to others (a client's, a
// workplace's). The app names the team in every command, so neither the number of teams nor
// the team `vercel switch` last chose changes what it does.
import { classifyVercelFailure, combinedOutput, lastLines, type NamedTeam } from "./classify";
import { CreationError } from "./creation-error";
import { linkedProject, PROJECT_LOOKUP_FAILURE } from "./vercel";
import { runTool } from "./runner";
import type { ProjectRecord } from "./store";
import { VERCEL_COMMANDS } from "./tool-commands";
import { parseToolJson } from "./tool-json";

export interface VercelTeam {
  /** `team_…`; for an older account without teams, the user's own id. */
  readonly id: string;
  readonly slug: string;
  readonly name: string;
  /** The user's own default team, where projects go unless another is chosen. */
  readonly personal: boolean;
  /** Whether the user owns it (only owners' teams are offered for new apps). */
  readonly owner: boolean;
}

export interface VercelAccount {
  /** The personal team first, then the others in the order Vercel lists them. */
  readonly teams: readonly VercelTeam[];
}

export const TEAMS_TIMEOUT_MS = 60000;
export const TEAMS_LOOKUP_FAILURE = "Não foi possível consultar os times da sua conta da Vercel.";

type Json = Record<string, unknown>;
const isObject = (value: unknown): value is Json =>
  typeof value === "object" && value !== null && !Array.isArray(value);
const text = (value: unknown): string => (typeof value === "string" ? value : "");

/** The user as `vercel api /v2/user` gives it, or null when the answer is no user. */
export function readCurrentUser(
  stdout: string,
): { id: string; username: string; defaultTeamId: string | null } | null {
  const read = parseToolJson(stdout);
  const user = isObject(read) && isObject(read.user) ? read.user : null;
  if (!user || text(user.id) === "") return null;
  const defaultTeamId = text(user.defaultTeamId);
  return {
    id: text(user.id),
    username: text(user.username),
    defaultTeamId: defaultTeamId === "" ? null : defaultTeamId,
  };
}

/** The teams of `vercel api /v2/teams`, or null when the answer is no list. */
export function readTeamList(
  stdout: string,
): { id: string; slug: string; name: string; role: string }[] | null {
  const read = parseToolJson(stdout);
  if (!isObject(read) || !Array.isArray(read.teams)) return null;
  return read.teams.filter(isObject).flatMap((team) => {
    const id = text(team.id);
    if (id === "") return [];
    const membership = isObject(team.membership) ? team.membership : {};
    const slug = text(team.slug);
    return [{ id, slug, name: text(team.name) || slug, role: text(membership.role) }];
  });
}

/**
 * The account's teams, the personal one first. An older account without a default team has
 * its own user as the personal scope (its id is what `--scope` and `.vercel/project.json`
 * take). Fails with a CreationError of `step`.
 */
export async function loadVercelAccount(step: number): Promise<VercelAccount> {
  const [userRun, teamsRun] = await Promise.all([
    runTool("vercel", VERCEL_COMMANDS.currentUser(), null, { timeoutMs: TEAMS_TIMEOUT_MS }),
    runTool("vercel", VERCEL_COMMANDS.teamList(), null, { timeoutMs: TEAMS_TIMEOUT_MS }),
  ]);
  if (!userRun.success) throw classifyVercelFailure(step, userRun, TEAMS_LOOKUP_FAILURE);
  if (!teamsRun.success) throw classifyVercelFailure(step, teamsRun, TEAMS_LOOKUP_FAILURE);
  const user = readCurrentUser(userRun.stdout);
  const listed = readTeamList(teamsRun.stdout);
  if (!user || !listed) {
    const unread = user ? teamsRun : userRun;
    throw new CreationError(step, TEAMS_LOOKUP_FAILURE, {
      details: lastLines(combinedOutput(unread), 12),
    });
  }
  const teams: VercelTeam[] = listed.map((team) => ({
    id: team.id,
    slug: team.slug,
    name: team.name,
    personal: team.id === user.defaultTeamId,
    owner: team.role === "OWNER",
  }));
  if (!teams.some((team) => team.personal)) {
    teams.unshift({
      id: user.defaultTeamId ?? user.id,
      slug: user.username,
      name: user.username,
      personal: true,
      owner: true,
    });
  }
  teams.sort((a, b) => Number(b.personal) - Number(a.personal));
  return { teams };
}

export function personalTeam(account: VercelAccount): VercelTeam {
  return account.teams.find((team) => team.personal) ?? account.teams[0]!;
}

/** The teams a new app may be made in: the personal one and those the user owns. */
export function creationTeams(account: VercelAccount): VercelTeam[] {
  return account.teams.filter((team) => team.personal || team.owner);
}

/** Where a new app goes: the team asked for when it is one of `creationTeams`, else the personal one. */
export function creationTeam(account: VercelAccount, wanted: string | null): VercelTeam {
  return creationTeams(account).find((team) => team.id === wanted) ?? personalTeam(account);
}

/** "Será criado na sua conta pessoal da Vercel" or "…no time “Acme” da Vercel". */
export function creationPlaceSentence(team: VercelTeam): string {
  return team.personal
    ? "Será criado na sua conta pessoal da Vercel."
    : `Será criado no time “${team.name}” da Vercel.`;
}

// The team chosen for new apps, remembered for the next one.
const CHOSEN_TEAM_KEY = "velarto:vercel-team";

export function rememberedTeam(): string | null {
  try {
    const value = window.localStorage.getItem(CHOSEN_TEAM_KEY);
    return value && value.trim() !== "" ? value : null;
  } catch {
    return null;
  }
}

export function rememberTeam(id: string): void {
  try {
    window.localStorage.setItem(CHOSEN_TEAM_KEY, id);
  } catch {
    // Only a preference: the next dialog offers the personal team again.
  }
}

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

/** Where the new-app dialog says a new app goes, and which teams it offers instead. */
export interface CreationPlaces {
  /** Whether the account belongs to more than one team (only then is the place shown). */
  readonly severalTeams: boolean;
  readonly offered: readonly VercelTeam[];
  readonly chosen: VercelTeam;
}

/** The teams of the account as the new-app dialog shows them, the remembered one chosen. */
export async function loadCreationPlaces(): Promise<CreationPlaces> {
  const account = await loadVercelAccount(1);
  return {
    severalTeams: account.teams.length > 1,
    offered: creationTeams(account),
    chosen: creationTeam(account, rememberedTeam()),
  };
}

/** The dialog's places with `id` chosen, remembered for the next app. */
export function choosePlace(places: CreationPlaces, id: string): CreationPlaces {
  const chosen = places.offered.find((team) => team.id === id);
  if (!chosen) return places;
  rememberTeam(chosen.id);
  return { ...places, chosen };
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
