// The Vercel teams of the signed-in account. Every project lives in a team: accounts today
// have a personal one (the user's `defaultTeamId`) and may belong to others (a client's, a
// workplace's). The app names the team in every command, so neither the number of teams nor
// the team `vercel switch` last chose changes what it does.
import { classifyVercelFailure, combinedOutput, lastLines } from "./classify";
import { CreationError } from "./creation-error";
import { runTool } from "./runner";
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
