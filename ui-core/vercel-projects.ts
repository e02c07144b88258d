// The Vercel projects behind the user's apps: removing one (exactly the project the folder is
// linked to, whatever the CLI's current scope), the production addresses of the current
// scope's projects, and a project's production variables read back. Every failure is an
// OperationError with one Portuguese sentence; variable values never appear in one.
import {
  combinedOutput,
  detailsOf,
  readFailure,
  VERCEL_COMMON_RULES,
  vercelMatchable,
  type ClassificationRule,
} from "./classify";
import { errorText } from "./errors";
import { fileService, pathService } from "./host";
import { OperationError, operationErrorOf } from "./operation-error";
import { runTool, type ChildHandle, type ToolResult } from "./runner";
import { VERCEL_COMMANDS } from "./tool-commands";
import { parseToolJson } from "./tool-json";
import { linkedProject, type LinkedProject } from "./vercel";

const MINUTE_MS = 60000;
export const VERCEL_PROJECTS_TIMEOUTS = {
  // The CLI sends a request that failed with a 5xx four times in all, seconds apart.
  remove: 2 * MINUTE_MS,
  inspect: MINUTE_MS,
  list: MINUTE_MS,
  pull: 2 * MINUTE_MS,
} as const;

// What 60.1.3 prints, as text or as its agent payload, for a project that is not there.
const NO_SUCH_PROJECT =
  /There is no project for "|"reason":\s*"project_not_found"|No such project exists/;
// `project rm` asks this on standard input; it takes no --yes.
const REMOVE_PROMPT = /Are you sure\?/;

function vercelFailure(
  result: ToolResult,
  fallback: string,
  rules: readonly ClassificationRule[] = VERCEL_COMMON_RULES,
) {
  return operationErrorOf(readFailure(rules, result, fallback, vercelMatchable));
}

const notLinked = (name: string) =>
  new OperationError(
    `A pasta do app “${name}” não está vinculada a um projeto da Vercel, então não sei qual projeto é o dele.`,
    { code: "not-linked" },
  );

export const removeFailure = (name: string) =>
  `Não foi possível remover o projeto “${name}” da Vercel.`;

/** `team`: the name of the project's team, when the app recorded it. */
const removeRules = (name: string, team: string | null): readonly ClassificationRule[] => [
  ...VERCEL_COMMON_RULES,
  {
    // The link's team, named with --scope, is not one the signed-in account belongs to.
    pattern: /specified scope does not exist|do not have access to the specified/i,
    message:
      team === null
        ? `O projeto “${name}” é de um time da Vercel que a conta conectada não alcança. Conecte a conta da Vercel dona do app e tente de novo.`
        : `O projeto “${name}” está no time “${team}” da Vercel, que a conta conectada não alcança. Conecte a conta da Vercel que participa desse time e tente de novo.`,
    action: { kind: "reconnect", id: "vercel-auth" },
    details: 12,
  },
  {
    pattern: /permission|forbidden|\b403\b|not allowed/i,
    message: `A Vercel não deixou remover o projeto “${name}”: sua conta não tem permissão para isso no time dele.`,
    details: 12,
  },
];

/** Whether the project `projectId` of team `orgId` is there; rejects when the CLI cannot tell. */
async function projectExists(
  projectId: string,
  orgId: string,
  name: string,
  fallback: string,
  team: string | null,
): Promise<boolean> {
  const result = await runTool("vercel", VERCEL_COMMANDS.projectInspectIn(projectId, orgId), null, {
    timeoutMs: VERCEL_PROJECTS_TIMEOUTS.inspect,
  });
  if (result.success) return true;
  if (!result.timedOut && !result.spawnFailed && NO_SUCH_PROJECT.test(combinedOutput(result))) {
    return false;
  }
  throw vercelFailure(result, fallback, removeRules(name, team));
}

export const lookupFailure = (name: string) =>
  `Não foi possível consultar o projeto “${name}” na Vercel.`;

/** The folder's link, once it is known to be the app `name`'s. */
async function appLink(folder: string, name: string): Promise<LinkedProject> {
  const link = await linkedProject(folder);
  if (!link) throw notLinked(name);
  if (link.projectName !== undefined && link.projectName !== name) {
    throw new OperationError(
      `A pasta do app “${name}” está vinculada a outro projeto da Vercel (“${link.projectName}”), então o Velarto Hub não remove nenhum.`,
      { code: "other-project" },
    );
  }
  return link;
}

/**
 * Whether the app's Vercel project (the one the folder is linked to) is there, checked before
 * anything is removed, with the same refusals as removeLinkedProject.
 */
export async function linkedProjectPresent(
  folder: string,
  name: string,
  team: string | null = null,
): Promise<boolean> {
  const link = await appLink(folder, name);
  return projectExists(link.projectId, link.orgId, name, lookupFailure(name), team);
}

/**
 * Removes the Vercel project the folder is linked to (.vercel/project.json: its id, in its
 * team), with its deployments and addresses; `name` is the app's. A project already gone
 * answers "gone". The project is named by id and team, so another project called `name` in
 * the CLI's current scope is never touched; a folder linked to a project of another name is
 * refused.
 */
export async function removeLinkedProject(
  folder: string,
  name: string,
  team: string | null = null,
): Promise<"removed" | "gone"> {
  const link = await appLink(folder, name);
  let child: ChildHandle | null = null;
  let asked = false;
  let answered = false;
  const answer = () => {
    if (!asked || answered || !child) return;
    answered = true;
    // A lost write leaves the prompt to the time-out, and the check below to tell.
    child.write("y\n").catch(() => {});
  };
  const result = await runTool(
    "vercel",
    VERCEL_COMMANDS.projectRemove(link.projectId, link.orgId),
    null,
    {
      timeoutMs: VERCEL_PROJECTS_TIMEOUTS.remove,
      onSpawn: (handle) => {
        child = handle;
        answer();
      },
      onLine: (chunk) => {
        if (REMOVE_PROMPT.test(chunk)) asked = true;
        answer();
      },
    },
  );
  const outcome = readRemoveOutcome(result);
  if (outcome === "gone") return "gone";
  if (outcome === "failed") {
    throw vercelFailure(result, removeFailure(name), removeRules(name, team));
  }
  // 60.1.3 prints "Success!" also when every attempt at the removal failed: only the project's
  // absence says it went.
  if (await projectExists(link.projectId, link.orgId, name, removeFailure(name), team)) {
    throw new OperationError(
      `A Vercel não confirmou a remoção do projeto “${name}”. Clique em “Tentar novamente”.`,
      { details: detailsOf(combinedOutput(result), 12) },
    );
  }
  return "removed";
}

/**
 * What a `vercel project rm` run says: "said-removed" (which 60.1.3 also says when the removal
 * failed: only a look at the project tells), "gone" or "failed".
 */
export function readRemoveOutcome(result: ToolResult): "said-removed" | "gone" | "failed" {
  if (result.timedOut || result.spawnFailed) return "failed";
  const output = combinedOutput(result);
  if (!result.success) return NO_SUCH_PROJECT.test(output) ? "gone" : "failed";
  return /Success! Project .* removed/.test(output) ? "said-removed" : "failed";
}

export const PROJECT_LIST_FAILURE =
  "Não foi possível consultar os projetos da sua conta da Vercel.";
/** The most `project ls` gives in one run. */
export const PROJECT_PAGE_SIZE = 100;
/** Pages read at most: far more projects than a person's account holds. */
export const PROJECT_PAGES = 10;

/** A project of a team's listing: its id, its name and its production address, if any. */
export interface ListedProject {
  readonly id: string;
  readonly name: string;
  readonly address: string | null;
}

/**
 * Project name → production address ("https://…") of every project of the team `scope` that
 * has one. One run for up to a hundred projects.
 */
export async function projectAddresses(scope: string): Promise<Map<string, string>> {
  const addresses = new Map<string, string>();
  for (const project of await listProjects(scope)) {
    if (project.address !== null) addresses.set(project.name, project.address);
  }
  return addresses;
}

/** Every project of the team `scope`, as `vercel project ls` lists them. */
export async function listProjects(scope: string): Promise<ListedProject[]> {
  const projects: ListedProject[] = [];
  let next: number | undefined;
  for (let page = 0; page < PROJECT_PAGES; page++) {
    const result = await runTool(
      "vercel",
      VERCEL_COMMANDS.projectList(scope, PROJECT_PAGE_SIZE, next),
      null,
      {
        timeoutMs: VERCEL_PROJECTS_TIMEOUTS.list,
      },
    );
    if (!result.success) throw vercelFailure(result, PROJECT_LIST_FAILURE);
    const read = readProjectList(result.stdout);
    if (!read) {
      throw new OperationError(PROJECT_LIST_FAILURE, {
        details: detailsOf(combinedOutput(result), 12),
      });
    }
    projects.push(...read.projects);
    if (read.next === null) break;
    next = read.next;
  }
  return projects;
}

/**
 * One page of `vercel project ls --json`: name → production address of the projects that have
 * one, and where the next page starts (null on the last); null when the answer is no list.
 */
export function readProjectList(
  stdout: string,
): { projects: ListedProject[]; next: number | null } | null {
  const read = parseToolJson(stdout) as
    { projects?: unknown; pagination?: { next?: unknown } } | null | undefined;
  if (!read || !Array.isArray(read.projects)) return null;
  const projects: ListedProject[] = [];
  for (const project of read.projects as (Record<string, unknown> | null)[]) {
    if (typeof project?.name !== "string" || typeof project.id !== "string") continue;
    const address = project.latestProductionUrl;
    // A project that never went to production is listed with "--".
    projects.push({
      id: project.id,
      name: project.name,
      address: typeof address === "string" && /^https:\/\/\S+$/.test(address) ? address : null,
    });
  }
  const next = read.pagination?.next;
  return { projects, next: typeof next === "number" ? next : null };
}

export const PULL_FAILURE =
  "Não foi possível baixar as configurações do app (variáveis de ambiente) da Vercel.";

/**
 * Where the variables are pulled to, inside the folder: the CLI's own .vercel/, which git
 * ignores and the app never publishes.
 */
export const PULLED_VARIABLES_FILE = ".vercel/.env.production.local";

// A Sensitive variable's value cannot be pulled: the CLI writes this in its place.
const SENSITIVE_PLACEHOLDER = "[SENSITIVE]";

/**
 * The variables of a .env file as the Vercel CLI writes it: `KEY="value"`, only line breaks
 * escaped (\n, \r) and quotes inside left as they are; comments, blank lines and lines that
 * are no assignment are skipped.
 */
export function parseDotenv(text: string): Record<string, string> {
  const variables: Record<string, string> = {};
  for (const line of text.split(/\r?\n/)) {
    const match = /^\s*(?:export\s+)?([A-Za-z_][A-Za-z0-9_.-]*)\s*=(.*)$/.exec(line);
    if (!match) continue;
    const raw = match[2]!.trim();
    let value: string;
    if (raw.length >= 2 && raw.startsWith('"') && raw.endsWith('"')) {
      value = raw
        .slice(1, -1)
        .replace(/\\([nr])/g, (_, letter: string) => (letter === "n" ? "\n" : "\r"));
    } else if (raw.length >= 2 && raw.startsWith("'") && raw.endsWith("'")) {
      value = raw.slice(1, -1);
    } else {
      value = raw.replace(/\s+#.*$/, "");
    }
    variables[match[1]!] = value;
  }
  return variables;
}

/**
 * The production variables of the project the folder is linked to, with their values (a
 * Sensitive one, whose value Vercel never gives back, is left out). The CLI writes them into
 * .vercel/; they are read back and the file emptied.
 */
export async function pullProductionVariables(folder: string): Promise<Record<string, string>> {
  const link = await linkedProject(folder);
  if (!link) throw notLinked(await pathService.basename(folder));
  const file = await pathService.join(folder, ...PULLED_VARIABLES_FILE.split("/"));
  try {
    // An earlier pull's file would have its variables merged into this one's.
    if (await fileService.exists(file)) await fileService.writeTextFile(file, "");
  } catch (error) {
    throw new OperationError(PULL_FAILURE, { details: errorText(error) });
  }
  const result = await runTool(
    "vercel",
    VERCEL_COMMANDS.envPullProduction(PULLED_VARIABLES_FILE, link.orgId),
    folder,
    {
      timeoutMs: VERCEL_PROJECTS_TIMEOUTS.pull,
    },
  );
  if (!result.success) throw vercelFailure(result, PULL_FAILURE);
  let text: string;
  try {
    text = await fileService.readTextFile(file);
  } catch (error) {
    throw new OperationError(PULL_FAILURE, { details: errorText(error) });
  }
  // The values stay only where the app writes them (.env.local).
  await fileService.writeTextFile(file, "").catch(() => {});
  const variables = parseDotenv(text);
  for (const [key, value] of Object.entries(variables)) {
    if (value === SENSITIVE_PLACEHOLDER) delete variables[key];
  }
  return variables;
}
