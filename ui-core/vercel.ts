// The Vercel CLI's operations that creation and publishing share: linking a folder to its
// project, deploying it to production and reading back what went live.
import { classifyVercelFailure, combinedOutput, lastLines, type NamedTeam } from "./classify";
import { inCommitExport } from "./commit-export";
import { CreationError } from "./creation-error";
import { fileService, pathService } from "./host";
import { runTool, type ToolResult } from "./runner";
import { VERCEL_COMMANDS } from "./tool-commands";
import {
  aliasAddress,
  deploymentAddress,
  forwardableLines,
  preferredAddress,
  readDeploymentList,
  type DeploymentFacts,
  type DeploymentSummary,
} from "./vercel-output";

const MINUTE_MS = 60000;
export const VERCEL_TIMEOUTS = {
  link: 3 * MINUTE_MS,
  projectInspect: MINUTE_MS,
  gitDisconnect: MINUTE_MS,
  deploy: 15 * MINUTE_MS,
  inspect: MINUTE_MS,
  list: MINUTE_MS,
  rollback: 2 * MINUTE_MS,
  promote: 2 * MINUTE_MS,
} as const;

export type ProgressReporter = (step: number, text: string) => void;

export const LINK_FAILURE = "Não foi possível vincular o projeto à Vercel.";
export const DISCONNECT_FAILURE =
  "Não foi possível desligar as publicações automáticas da Vercel para este app.";
export const ADDRESS_UNKNOWN =
  "O app foi publicado, mas não consegui descobrir o link. Tente novamente.";

// What 60.1.3 says when the project has no repository connected: nothing to undo.
const NOTHING_CONNECTED = /No Git repository connected/i;

/**
 * Links `folder` to the Vercel project `name` (made when missing) and turns off Vercel's own
 * deployments on push: the app deploys each publication itself, so a connected repository would
 * make every publication go live twice. Fails with a CreationError of `step`.
 */
export async function linkProject(
  folder: string,
  name: string,
  team: NamedTeam,
  step: number,
): Promise<void> {
  await linkFolder(folder, name, team, step);
  await disconnectGit(folder, team, step);
}

/**
 * Links `folder` to the Vercel project `name` of `team`, which the CLI makes there when
 * missing, and returns the id of the project it linked (null when .vercel/project.json cannot
 * be read).
 */
export async function linkFolder(
  folder: string,
  name: string,
  team: NamedTeam,
  step: number,
): Promise<string | null> {
  const linked = await runTool("vercel", VERCEL_COMMANDS.link(name, team.id), folder, {
    timeoutMs: VERCEL_TIMEOUTS.link,
  });
  if (!linked.success) throw classifyVercelFailure(step, linked, LINK_FAILURE, team);
  return linkedProjectId(folder);
}

/** The project a folder is linked to, as the CLI wrote it into .vercel/project.json. */
export interface LinkedProject {
  readonly projectId: string;
  /** The team (or, for older accounts, the user) the project belongs to. */
  readonly orgId: string;
  /** The project's name when it was linked (60.x writes it; older releases did not). */
  readonly projectName?: string;
}

const nonEmpty = (value: unknown): value is string => typeof value === "string" && value !== "";

async function readProjectJson(folder: string): Promise<Record<string, unknown> | null> {
  try {
    const path = await pathService.join(folder, ".vercel", "project.json");
    if (!(await fileService.exists(path))) return null;
    const read: unknown = JSON.parse(await fileService.readTextFile(path));
    return read && typeof read === "object" ? (read as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}

/** What the CLI wrote into the folder's .vercel/project.json; null when it cannot be read. */
export async function linkedProject(folder: string): Promise<LinkedProject | null> {
  const read = await readProjectJson(folder);
  if (!read || !nonEmpty(read.projectId) || !nonEmpty(read.orgId)) return null;
  return {
    projectId: read.projectId,
    orgId: read.orgId,
    ...(nonEmpty(read.projectName) && { projectName: read.projectName }),
  };
}

/** The project id the CLI wrote into the folder's .vercel/project.json, or null. */
export async function linkedProjectId(folder: string): Promise<string | null> {
  const read = await readProjectJson(folder);
  return read && nonEmpty(read.projectId) ? read.projectId : null;
}

/** Stops Vercel's own deployments on push for the folder's linked project. */
export async function disconnectGit(folder: string, team: NamedTeam, step: number): Promise<void> {
  const disconnected = await runTool("vercel", VERCEL_COMMANDS.gitDisconnect(team.id), folder, {
    timeoutMs: VERCEL_TIMEOUTS.gitDisconnect,
  });
  if (!disconnected.success && !NOTHING_CONNECTED.test(combinedOutput(disconnected))) {
    throw classifyVercelFailure(step, disconnected, DISCONNECT_FAILURE, team);
  }
}

export interface VercelProjectFacts {
  readonly id: string;
  readonly name: string;
  /** Milliseconds since the epoch, 0 when not given. */
  readonly createdAt: number;
}

export const PROJECT_LOOKUP_FAILURE =
  "Não foi possível consultar os projetos da sua conta da Vercel.";

// What 60.1.3 prints, as text or as its agent payload, for a name no project has.
const NO_SUCH_PROJECT = /There is no project for "|"reason":\s*"project_not_found"/;

/**
 * The project called `name` in `team` (the one `vercel link` would take there), or null when
 * there is none. Any other failure (offline, logged out) is never read as "none": it rejects
 * with a CreationError of `step`.
 */
export async function findProject(
  name: string,
  team: NamedTeam,
  step: number,
): Promise<VercelProjectFacts | null> {
  const result = await runTool("vercel", VERCEL_COMMANDS.projectInspect(name, team.id), null, {
    timeoutMs: VERCEL_TIMEOUTS.projectInspect,
  });
  if (!result.success) {
    if (!result.timedOut && !result.spawnFailed && NO_SUCH_PROJECT.test(combinedOutput(result))) {
      return null;
    }
    throw classifyVercelFailure(step, result, PROJECT_LOOKUP_FAILURE, team);
  }
  try {
    const read = JSON.parse(result.stdout) as Record<string, unknown>;
    if (typeof read.id === "string" && read.id !== "" && typeof read.name === "string") {
      return {
        id: read.id,
        name: read.name,
        createdAt: typeof read.createdAt === "number" ? read.createdAt : 0,
      };
    }
  } catch {
    // Answered below: a success that names no project cannot be read as "free".
  }
  throw new CreationError(step, PROJECT_LOOKUP_FAILURE, {
    details: lastLines(combinedOutput(result), 12),
  });
}

/** What `vercel inspect URL --json` says of a deployment; `facts` is null when it cannot tell. */
export async function inspectDeployment(
  address: string,
  team: NamedTeam,
  folder: string | null = null,
): Promise<{ facts: DeploymentFacts | null; result: ToolResult }> {
  const result = await runTool("vercel", VERCEL_COMMANDS.inspect(address, team.id), folder, {
    timeoutMs: VERCEL_TIMEOUTS.inspect,
  });
  let facts: DeploymentFacts | null = null;
  try {
    const read = JSON.parse(result.stdout) as Record<string, unknown>;
    if (typeof read.url === "string" && typeof read.id === "string") {
      facts = {
        id: read.id,
        url: read.url,
        readyState: typeof read.readyState === "string" ? read.readyState : "",
        createdAt: typeof read.createdAt === "number" ? read.createdAt : 0,
        aliases: Array.isArray(read.aliases)
          ? read.aliases.filter((alias): alias is string => typeof alias === "string")
          : [],
      };
    }
  } catch {
    facts = null;
  }
  return { facts, result };
}

// Publishing finds the project through the folder's link; so does every read of it.
async function isLinked(folder: string): Promise<boolean> {
  try {
    return await fileService.exists(await pathService.join(folder, ".vercel", "project.json"));
  } catch {
    return false;
  }
}

/**
 * The production deployments of a project, newest first, as `vercel ls --json` lists them: the
 * project the folder is linked to, or (no folder, or one not linked yet) the one named `name`
 * in `team`.
 */
export async function listProductionDeployments(
  folder: string | null,
  name: string,
  team: NamedTeam,
  limit: number,
): Promise<{ deployments: DeploymentSummary[] | null; result: ToolResult }> {
  const command =
    folder !== null && (await isLinked(folder))
      ? VERCEL_COMMANDS.listLinkedProduction(limit, team.id)
      : VERCEL_COMMANDS.listProduction(name, limit, team.id);
  const result = await runTool("vercel", command, folder, {
    timeoutMs: VERCEL_TIMEOUTS.list,
  });
  if (!result.success) return { deployments: null, result };
  return { deployments: readDeploymentList(result.stdout), result };
}

/** Serves `deployment` at the project's production addresses again. Fails with a CreationError. */
export async function rollBack(
  folder: string,
  deployment: string,
  team: NamedTeam,
  step: number,
): Promise<void> {
  const result = await runTool("vercel", VERCEL_COMMANDS.rollback(deployment, team.id), folder, {
    timeoutMs: VERCEL_TIMEOUTS.rollback,
  });
  if (!result.success) throw classifyVercelFailure(step, result, ROLLBACK_FAILURE, team);
}

export const ROLLBACK_FAILURE = "A Vercel não conseguiu voltar para essa versão.";
export const NOT_SERVING =
  "A nova versão foi publicada, mas o endereço do app ainda mostra outra. Tente publicar de novo.";

function hostOf(address: string): string {
  return address
    .replace(/^https?:\/\//i, "")
    .replace(/\/.*$/, "")
    .toLowerCase();
}

/** Whether two addresses name the same deployment. */
export function sameDeployment(a: string, b: string): boolean {
  return hostOf(a) === hostOf(b);
}

/**
 * Makes the production address serve `deployment`. After a rollback Vercel stops moving its
 * production domains to new deployments until one is promoted; a publication ends by checking,
 * and promoting when the address still serves another. Fails with a CreationError of `step`.
 */
export async function ensureServing(
  folder: string,
  address: string,
  deployment: string,
  team: NamedTeam,
  step: number,
): Promise<void> {
  const first = await inspectDeployment(address, team, folder);
  if (first.facts && sameDeployment(first.facts.url, deployment)) return;
  if (!first.facts) throw classifyVercelFailure(step, first.result, NOT_SERVING, team);
  const promoted = await runTool("vercel", VERCEL_COMMANDS.promote(deployment, team.id), folder, {
    timeoutMs: VERCEL_TIMEOUTS.promote,
  });
  if (!promoted.success) throw classifyVercelFailure(step, promoted, NOT_SERVING, team);
  const again = await inspectDeployment(address, team, folder);
  if (!again.facts || !sameDeployment(again.facts.url, deployment)) {
    throw new CreationError(step, NOT_SERVING, {
      details: lastLines(combinedOutput(again.result), 12),
    });
  }
}

export interface Deployed {
  /** The public address: the one the CLI says it aliased, else one Vercel lists. */
  readonly address: string;
  /** The deployment's own address, when the CLI gave it. */
  readonly deployment: string | null;
}

/**
 * Deploys the commit checked out in `folder` to production, tagged with `meta` (`KEY=VALUE`), forwarding the CLI's
 * progress as lines of `step`; the public address is `knownAddress` when the app has one, else
 * found in what the CLI and Vercel say. Fails with a CreationError of `step`.
 */
export async function deployToProduction(
  folder: string,
  name: string,
  team: NamedTeam,
  step: number,
  report: ProgressReporter,
  meta: readonly string[] = [],
  knownAddress?: string,
): Promise<Deployed> {
  report(step, "Publicando em produção (pode levar alguns minutos)...");
  const forward = forwardableLines();
  // What reaches Vercel is the commit the meta names, never what git leaves out of it.
  const result = await inCommitExport(folder, step, (copy) =>
    runTool("vercel", VERCEL_COMMANDS.deploy(team.id, meta), copy, {
      timeoutMs: VERCEL_TIMEOUTS.deploy,
      onLine: (piece) => {
        for (const line of forward(piece)) report(step, `Vercel: ${line}`);
      },
    }),
  );
  if (!result.success) {
    throw classifyVercelFailure(step, result, "A publicação na Vercel falhou.", team);
  }
  const deployment = deploymentAddress(result.stdout);
  // A published app keeps its address, whatever alias the CLI names this time.
  if (knownAddress) return { address: knownAddress, deployment };
  const alias = aliasAddress(result.stderr);
  if (alias) return { address: alias, deployment };
  const inspected = deployment ? await inspectDeployment(deployment, team, folder) : null;
  const listed = inspected?.facts ? preferredAddress(inspected.facts.aliases, name) : null;
  if (listed) return { address: listed, deployment };
  throw new CreationError(step, ADDRESS_UNKNOWN, {
    details: lastLines(combinedOutput(result), 12),
  });
}
