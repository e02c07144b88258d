// Whether a new app's name is free where creation will make things under it: the user's
// GitHub account and the Vercel CLI's current scope. A taken name stops creation before
// anything is made; a lookup that fails is never read as "free".
import { classifyGhFailure, combinedOutput, type NamedTeam } from "./classify";
import { CreationError } from "./creation-error";
import { runTool } from "./runner";
import type { PendingCreation } from "./store";
import { GH_COMMANDS } from "./tool-commands";
import type { VercelProjectFacts } from "./vercel";

export const NAME_LOOKUP_TIMEOUT_MS = 30000;

export type NameSide = "github" | "vercel";

/** `team`: the Vercel team the app was to be made in, named when it is not the personal one. */
export function nameTakenMessage(name: string, side: NameSide, team?: NamedTeam): string {
  switch (side) {
    case "github":
      return `O nome “${name}” já é usado por um repositório da sua conta do GitHub. Escolha outro nome.`;
    case "vercel":
      return team?.name && !team.personal
        ? `O nome “${name}” já é usado por um projeto do time “${team.name}” da Vercel. Escolha outro nome.`
        : `O nome “${name}” já é usado por um projeto da sua conta da Vercel. Escolha outro nome.`;
  }
}

export function nameTaken(
  step: number,
  name: string,
  side: NameSide,
  team?: NamedTeam,
): CreationError {
  return new CreationError(step, nameTakenMessage(name, side, team), { nameTaken: true });
}

export const GITHUB_LOOKUP_FAILURE =
  "Não foi possível consultar os repositórios da sua conta do GitHub.";

// gh's answer for a repository that does not exist (any release): the name is free.
const NO_SUCH_REPOSITORY = /Could not resolve to a Repository/i;

/** Whether the user's GitHub account has a repository `name`; rejects when gh cannot tell. */
export async function gitHubHasRepository(name: string, step: number): Promise<boolean> {
  const view = await runTool("gh", GH_COMMANDS.repoView(name), null, {
    timeoutMs: NAME_LOOKUP_TIMEOUT_MS,
  });
  if (view.success) return true;
  if (!view.timedOut && !view.spawnFailed && NO_SUCH_REPOSITORY.test(combinedOutput(view))) {
    return false;
  }
  throw classifyGhFailure(step, view, GITHUB_LOOKUP_FAILURE);
}

// The machine's clock and Vercel's may differ a little; a project made by someone else
// would also have had to appear after the name was found free, moments before.
export const CLOCK_ALLOWANCE_MS = 5 * 60000;

export type VercelNameState = "free" | "ours" | "taken";

/**
 * Whose the Vercel project `found` is, for the creation recorded in `pending`: the one it
 * recorded as made, or one made after it started linking (a stop between the CLI making the
 * project and the record of its id). A record from before ids were kept counts its link only
 * when the folder is still linked to that very project (`linkedId`, from .vercel/project.json).
 * Anything else is someone else's.
 */
export function vercelNameState(
  found: VercelProjectFacts | null,
  pending: PendingCreation,
  linkedId: string | null = null,
): VercelNameState {
  if (!found) return "free";
  if (pending.vercelProjectId !== undefined) {
    return found.id === pending.vercelProjectId ? "ours" : "taken";
  }
  if (pending.vercelLinkStarted !== undefined) {
    const started = Date.parse(pending.vercelLinkStarted);
    if (Number.isFinite(started) && found.createdAt >= started - CLOCK_ALLOWANCE_MS) return "ours";
  }
  if (pending.vercelLinked && linkedId === found.id) return "ours";
  return "taken";
}
