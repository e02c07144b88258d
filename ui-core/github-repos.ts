// The user's GitHub repositories that hold apps: which one a folder is, which were made from
// the app template, deleting one (with the permission that needs, asked the way the login is)
// and cloning one back. Every failure is an OperationError with one Portuguese sentence.
import {
  combinedOutput,
  detailsOf,
  firstMatchingRule,
  GH_COMMON_RULES,
  readFailure,
  type DetailsAmount,
  type RulePattern,
} from "./classify";
import { errorText } from "./errors";
import { fileService, pathService } from "./host";
import { GITHUB_OFFLINE_MESSAGE, ghWasOffline } from "./network";
import { OperationError, operationErrorOf, type OperationErrorCode } from "./operation-error";
import { runTool, type ToolResult } from "./runner";
import type { CreationAction } from "./creation-error";
import { ghAuthFlags } from "./setup/gh-flags";
import { runGitHubDeviceFlow, type PromptReport } from "./setup/installers";
import { GH_COMMANDS, GITHUB_DELETE_SCOPE } from "./tool-commands";
import { parseToolJson } from "./tool-json";

const MINUTE_MS = 60000;
export const GITHUB_REPOS_TIMEOUTS = {
  remote: 30000,
  account: MINUTE_MS,
  list: 2 * MINUTE_MS,
  delete: MINUTE_MS,
  clone: 5 * MINUTE_MS,
} as const;

/** More than a normal account holds; gh asks GitHub for them 100 at a time. */
export const REPO_LIST_LIMIT = 1000;

export interface AppRepository {
  /** "owner/name" as GitHub spells it. */
  readonly fullName: string;
  readonly name: string;
  /** ISO 8601, as GitHub gives it. */
  readonly createdAt: string;
}

// https://github.com/OWNER/NAME(.git), with or without a user in it, and git's SSH forms.
const GITHUB_REMOTE =
  /^(?:https:\/\/(?:[^@/\s]+@)?github\.com\/|git@github\.com:|ssh:\/\/git@github\.com(?::22)?\/)([A-Za-z0-9-]+)\/([A-Za-z0-9._-]+?)(?:\.git)?\/?$/i;

/** "owner/name" of a github.com remote address, or null for any other address. */
export function repositoryOfRemote(address: string): string | null {
  const match = GITHUB_REMOTE.exec(address.trim());
  if (!match || /^\.+$/.test(match[2]!)) return null;
  return `${match[1]}/${match[2]}`;
}

/**
 * "owner/name" of the GitHub repository the folder's `origin` remote names, or null. The
 * address as configured, before any `insteadOf` rewriting of the user's git.
 */
export async function repositoryOfFolder(folder: string): Promise<string | null> {
  const result = await runTool("git", ["config", "--get", "remote.origin.url"], folder, {
    timeoutMs: GITHUB_REPOS_TIMEOUTS.remote,
  });
  return result.success ? repositoryOfRemote(result.stdout) : null;
}

/** A repository as GitHub knows it now: the id it keeps through renames, and its name today. */
export interface RepositoryFacts {
  /** GitHub's numeric id, as text. */
  readonly id: string;
  /** "owner/name" today. */
  readonly fullName: string;
  /** "owner/name" of the template it was made from, or null. */
  readonly template: string | null;
}

/** The facts of `gh api repos/OWNER/NAME` (or `repositories/ID`), or null for another answer. */
export function readRepositoryFacts(stdout: string): RepositoryFacts | null {
  const read = parseToolJson(stdout) as Record<string, unknown> | null | undefined;
  if (!read || typeof read !== "object") return null;
  const id = read.id;
  const fullName = read.full_name;
  if (typeof id !== "number" || typeof fullName !== "string" || fullName === "") return null;
  const template = (read.template_repository as { full_name?: unknown } | null | undefined)
    ?.full_name;
  return { id: String(id), fullName, template: typeof template === "string" ? template : null };
}

export const REPOSITORY_LOOKUP_FAILURE = "Não foi possível consultar o repositório no GitHub.";

export const repositoryInvisible = (name: string) =>
  `O GitHub não mostra o repositório “${name}” para a conta conectada: ele pode não existir mais, ou a conta não tem acesso a ele. Conecte a conta do GitHub dona do app e tente de novo.`;

// The login can see every private repository of its own only with the classic "repo" scope.
const SEES_PRIVATE = "repo";

/**
 * Whether a 404 from GitHub means "not there": only for a login that sees the user's private
 * repositories. For any other (a token without "repo", a fine-grained one) it may mean "not
 * allowed to see", and that is never read as gone.
 */
async function notFoundMeansGone(): Promise<boolean> {
  const { scopes } = await loginFacts();
  return scopes !== null && scopes.includes(SEES_PRIVATE);
}

/**
 * The repository `ref` names, as GitHub knows it now, or null when it is surely not there.
 * A renamed repository answers under its new name with the same id. Rejects with an
 * OperationError when GitHub cannot be asked, or when it says nothing the login can trust.
 */
export async function repositoryFacts(
  ref: { readonly fullName: string } | { readonly id: string },
): Promise<RepositoryFacts | null> {
  const result = await runTool("gh", GH_COMMANDS.repoFacts(ref), null, {
    timeoutMs: GITHUB_REPOS_TIMEOUTS.account,
  });
  const named = "fullName" in ref ? ref.fullName : `#${ref.id}`;
  if (!result.success) {
    if (!result.timedOut && !result.spawnFailed && NOT_FOUND.test(combinedOutput(result))) {
      if (await notFoundMeansGone()) return null;
      throw new OperationError(repositoryInvisible(named), {
        action: { kind: "reconnect", id: "github-auth" },
        details: detailsOf(combinedOutput(result), 12),
      });
    }
    throw operationErrorOf(readFailure(GH_COMMON_RULES, result, REPOSITORY_LOOKUP_FAILURE));
  }
  const facts = readRepositoryFacts(result.stdout);
  if (!facts) {
    throw new OperationError(REPOSITORY_LOOKUP_FAILURE, {
      details: detailsOf(combinedOutput(result), 12),
    });
  }
  return facts;
}

export const LIST_FAILURE = "Não foi possível consultar os repositórios da sua conta do GitHub.";

function sameRepository(a: string, b: string): boolean {
  return a.toLowerCase() === b.toLowerCase();
}

/**
 * The repositories of `gh repo list --json` that GitHub records as made from `template`
 * ("owner/name", any case), in gh's order; null when the answer is no list.
 */
export function readAppRepositories(stdout: string, template: string): AppRepository[] | null {
  const listed = parseToolJson(stdout);
  if (!Array.isArray(listed)) return null;
  const apps: AppRepository[] = [];
  for (const item of listed as Record<string, unknown>[]) {
    const origin = item?.templateRepository as
      { name?: unknown; owner?: { login?: unknown } } | null | undefined;
    const originName =
      typeof origin?.owner?.login === "string" && typeof origin.name === "string"
        ? `${origin.owner.login}/${origin.name}`
        : null;
    if (
      originName === null ||
      !sameRepository(originName, template) ||
      typeof item.nameWithOwner !== "string" ||
      typeof item.name !== "string"
    ) {
      continue;
    }
    apps.push({
      fullName: item.nameWithOwner,
      name: item.name,
      createdAt: typeof item.createdAt === "string" ? item.createdAt : "",
    });
  }
  return apps;
}

/**
 * The signed-in user's own repositories that GitHub records as made from `template`
 * ("owner/name", any case), most recently pushed first.
 */
export async function listAppRepositories(template: string): Promise<AppRepository[]> {
  const result = await runTool("gh", GH_COMMANDS.repoList(REPO_LIST_LIMIT), null, {
    timeoutMs: GITHUB_REPOS_TIMEOUTS.list,
  });
  if (!result.success) throw operationErrorOf(readFailure(GH_COMMON_RULES, result, LIST_FAILURE));
  const apps = readAppRepositories(result.stdout, template);
  if (!apps) {
    throw new OperationError(LIST_FAILURE, { details: detailsOf(combinedOutput(result), 12) });
  }
  return apps;
}

// ---- The login and its permissions ------------------------------------------------------

export const ACCOUNT_FAILURE = "Não foi possível consultar a sua conta do GitHub.";

interface LoginFacts {
  readonly login: string;
  /** What X-OAuth-Scopes lists; null when GitHub sends none (fine-grained and app tokens). */
  readonly scopes: readonly string[] | null;
}

/**
 * The login and scopes of `gh api --include user`: the status line and the headers, then the
 * body. The host drops the blank line between them, so the body is where the JSON starts.
 */
export function readLoginFacts(stdout: string): LoginFacts | null {
  const lines = stdout.split(/\r?\n/);
  const bodyStart = lines.findIndex((line) => line.trimStart().startsWith("{"));
  if (bodyStart < 0) return null;
  const body = parseToolJson(lines.slice(bodyStart).join("\n"));
  const login = (body as { login?: unknown } | null | undefined)?.login;
  if (typeof login !== "string" || login === "") return null;
  const header = lines
    .slice(0, bodyStart)
    .map((line) => /^x-oauth-scopes:[ \t]*(.*?)[ \t]*\r?$/i.exec(line))
    .find((match) => match !== null);
  const scopes =
    header === undefined
      ? null
      : header![1]!
          .split(",")
          .map((scope) => scope.trim())
          .filter((scope) => scope !== "");
  return { login, scopes };
}

async function loginFacts(): Promise<LoginFacts> {
  const result = await runTool("gh", GH_COMMANDS.currentUserWithHeaders(), null, {
    timeoutMs: GITHUB_REPOS_TIMEOUTS.account,
  });
  if (!result.success) {
    throw operationErrorOf(readFailure(GH_COMMON_RULES, result, ACCOUNT_FAILURE));
  }
  const facts = readLoginFacts(result.stdout);
  if (!facts) throw new OperationError(ACCOUNT_FAILURE, { details: result.stderr });
  return facts;
}

/**
 * Whether gh's login may delete repositories (the delete_repo scope). A token whose scopes
 * GitHub does not list (a fine-grained token, say) counts as able: the deletion then tells.
 */
export async function hasDeleteScope(): Promise<boolean> {
  const { scopes } = await loginFacts();
  return scopes === null || scopes.includes(GITHUB_DELETE_SCOPE);
}

export const DELETE_SCOPE_REASON =
  "Para excluir o repositório do app, o GitHub precisa de uma permissão a mais (delete_repo), que o Velarto Hub não pede ao conectar a conta. Abrindo o GitHub no navegador para você confirmar...";
export const DELETE_SCOPE_GRANTED = "Permissão confirmada! Continuando...";
export const DELETE_PERMISSION_MISSING =
  "A conta do GitHub ainda não tem a permissão para excluir repositórios (delete_repo). Clique em “Tentar novamente” e confirme a permissão na página do GitHub.";

interface RefreshRule {
  readonly pattern: RulePattern;
  readonly message: string;
  readonly details: DetailsAmount;
  readonly code?: OperationErrorCode;
  readonly action?: CreationAction;
}

/** Read in order; GH_COMMON_RULES' own words follow for the rest. */
export const DELETE_SCOPE_FAILURE_RULES: readonly RefreshRule[] = [
  {
    pattern: "timedOut",
    message:
      "O tempo para confirmar no GitHub acabou. Clique em “Tentar novamente” para pedir a permissão de novo.",
    details: 12,
  },
  {
    // gh cannot widen a token it did not store: "The value of the GH_TOKEN environment
    // variable is being used for authentication."
    pattern: /environment variable is being used for authentication/i,
    message:
      "O GitHub CLI deste computador usa um token da variável de ambiente GH_TOKEN (ou GITHUB_TOKEN), cujas permissões o Velarto Hub não consegue ampliar. Dê a esse token a permissão delete_repo, ou remova a variável e conecte a conta de novo.",
    details: 12,
    code: "token-from-environment",
  },
  { pattern: ghWasOffline, message: GITHUB_OFFLINE_MESSAGE, details: 12 },
  {
    pattern: /access_denied|denied/i,
    message:
      "A permissão foi recusada na página do GitHub. Para excluir o repositório, clique em “Tentar novamente” e escolha “Authorize”.",
    details: 12,
  },
  {
    pattern: /expired/i,
    message:
      "O código expirou antes da confirmação. Clique em “Tentar novamente” para receber outro.",
    details: 12,
  },
  {
    // Newer releases check the account themselves: "… received credentials for …".
    pattern: /received credentials for/i,
    message:
      "A permissão foi confirmada com outra conta do GitHub. Clique em “Tentar novamente” e, na página do GitHub, entre com a conta conectada ao Velarto Hub.",
    details: 12,
    code: "other-account",
  },
  {
    pattern: /not logged in/i,
    message: "A conta do GitHub não está conectada.",
    details: 12,
    action: { kind: "setup", id: "github-auth" },
  },
];

export const DELETE_SCOPE_FAILURE =
  "Não foi possível pedir a permissão ao GitHub. Tente novamente.";

/** The sentence for a failed `gh auth refresh` (asking for the delete_repo permission). */
export function deleteScopeFailure(result: ToolResult): OperationError {
  const output = combinedOutput(result);
  const rule = firstMatchingRule(DELETE_SCOPE_FAILURE_RULES, result, output);
  if (rule) {
    return new OperationError(rule.message, {
      details: detailsOf(output, rule.details),
      ...(rule.code !== undefined && { code: rule.code }),
      ...(rule.action !== undefined && { action: rule.action }),
    });
  }
  return operationErrorOf(readFailure(GH_COMMON_RULES, result, DELETE_SCOPE_FAILURE));
}

/**
 * Adds the delete_repo permission to gh's login through GitHub's device page, the code and the
 * page shown through `report` as for the login. Checks afterwards that the login is still the
 * same account and now has the permission (gh 2.23 stores whichever account confirmed).
 */
export async function requestDeleteScope(report: PromptReport): Promise<void> {
  report({ message: DELETE_SCOPE_REASON });
  const before = await loginFacts();
  const result = await runGitHubDeviceFlow(
    GH_COMMANDS.authRefresh(GITHUB_DELETE_SCOPE),
    report,
    DELETE_SCOPE_GRANTED,
  );
  if (!result.success) throw deleteScopeFailure(result);
  const after = await loginFacts();
  if (after.login.toLowerCase() !== before.login.toLowerCase()) {
    throw new OperationError(
      `A permissão foi confirmada com a conta “${after.login}” do GitHub, e não com “${before.login}”, a dona do app. Conecte de novo a conta “${before.login}” e tente excluir outra vez.`,
      { code: "other-account", action: { kind: "reconnect", id: "github-auth" } },
    );
  }
  if (after.scopes !== null && !after.scopes.includes(GITHUB_DELETE_SCOPE)) {
    throw new OperationError(DELETE_PERMISSION_MISSING, { code: "delete-permission" });
  }
}

// ---- Deleting and cloning -----------------------------------------------------------------

export const DELETE_FAILURE = "Não foi possível excluir o repositório no GitHub.";

// gh's answer to a repository GitHub does not have: "HTTP 404: Not Found (…/repos/o/n)".
const NOT_FOUND = /HTTP 404/;
// GitHub's refusal without the scope ("HTTP 403: Must have admin rights to Repository.").
const REFUSED = /HTTP 403|needs the "delete_repo" scope/i;

function missingPermission(details?: string): OperationError {
  return new OperationError(DELETE_PERMISSION_MISSING, {
    code: "delete-permission",
    ...(details !== undefined && { details }),
  });
}

/** What a `gh repo delete` run says happened. */
export type DeleteOutcome = "deleted" | "gone" | "refused" | "failed";

export function readDeleteOutcome(result: ToolResult): DeleteOutcome {
  if (result.success) return "deleted";
  if (result.timedOut || result.spawnFailed) return "failed";
  const output = combinedOutput(result);
  if (NOT_FOUND.test(output)) return "gone";
  if (REFUSED.test(output)) return "refused";
  return "failed";
}

/** The signed-in login, once it is known to own `fullName`; else a "not-owner" failure. */
async function ownerLogin(fullName: string): Promise<LoginFacts> {
  const owner = fullName.split("/")[0] ?? "";
  const account = await loginFacts();
  if (owner.toLowerCase() !== account.login.toLowerCase()) {
    throw new OperationError(
      `O repositório “${fullName}” não é da conta do GitHub conectada (“${account.login}”), então o Velarto Hub não o exclui.`,
      { code: "not-owner" },
    );
  }
  return account;
}

/**
 * Whether `deleteRepository(fullName)` can go ahead now, checked before anything is removed:
 * "ready", or "needs-permission" (ask with requestDeleteScope first). A repository of another
 * account fails with code "not-owner".
 */
export async function checkRepositoryDeletion(
  fullName: string,
): Promise<"ready" | "needs-permission"> {
  const { scopes } = await ownerLogin(fullName);
  return scopes === null || scopes.includes(GITHUB_DELETE_SCOPE) ? "ready" : "needs-permission";
}

/**
 * Deletes the GitHub repository `fullName` ("owner/name") of the signed-in user, with its whole
 * history. A repository that is not there answers "gone". A repository of another account is
 * never deleted; a login without the permission fails with code "delete-permission".
 */
export async function deleteRepository(fullName: string): Promise<"deleted" | "gone"> {
  const account = await ownerLogin(fullName);
  if (account.scopes !== null && !account.scopes.includes(GITHUB_DELETE_SCOPE)) {
    throw missingPermission();
  }
  const flags = await ghAuthFlags("repo-delete");
  const result = await runTool("gh", GH_COMMANDS.repoDelete(fullName, flags), null, {
    timeoutMs: GITHUB_REPOS_TIMEOUTS.delete,
  });
  const outcome = readDeleteOutcome(result);
  if (outcome === "deleted") return outcome;
  if (outcome === "gone") {
    // A 404 to a login that cannot see private repositories may hide one that is there.
    if (await notFoundMeansGone()) return outcome;
    throw new OperationError(repositoryInvisible(fullName), {
      action: { kind: "reconnect", id: "github-auth" },
      details: detailsOf(combinedOutput(result), 12),
    });
  }
  if (outcome === "refused") throw missingPermission(detailsOf(combinedOutput(result), 12));
  throw operationErrorOf(readFailure(GH_COMMON_RULES, result, DELETE_FAILURE));
}

const cloneFailure = (fullName: string) =>
  `Não foi possível baixar o repositório “${fullName}” do GitHub.`;

// gh names a repository it cannot find this way in every release.
const NO_SUCH_REPOSITORY = /Could not resolve to a Repository/i;

/**
 * Clones the GitHub repository `fullName` into `folder` (a path in the projects folder that
 * must not exist yet: a folder already there is never written into).
 */
export async function cloneRepository(fullName: string, folder: string): Promise<void> {
  const [parent, base] = await Promise.all([
    pathService.dirname(folder),
    pathService.basename(folder),
  ]);
  let exists: boolean;
  try {
    exists = await fileService.exists(folder);
  } catch (error) {
    // The host answers only for the projects folder.
    throw new OperationError(cloneFailure(fullName), { details: errorText(error) });
  }
  if (exists) {
    throw new OperationError(
      `Já existe uma pasta “${base}” na pasta de projetos; ela não foi alterada. Renomeie ou mova essa pasta e tente de novo.`,
      { code: "folder-exists" },
    );
  }
  const result = await runTool("gh", GH_COMMANDS.repoClone(fullName, folder), parent, {
    timeoutMs: GITHUB_REPOS_TIMEOUTS.clone,
  });
  if (result.success) return;
  const output = combinedOutput(result);
  if (!result.timedOut && !result.spawnFailed && NO_SUCH_REPOSITORY.test(output)) {
    throw new OperationError(`Não encontrei o repositório “${fullName}” na sua conta do GitHub.`, {
      details: detailsOf(output, 12),
    });
  }
  throw operationErrorOf(readFailure(GH_COMMON_RULES, result, cloneFailure(fullName)));
}
