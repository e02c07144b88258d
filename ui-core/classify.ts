// Turns a failed gh or vercel run into one sentence for the user, with a remedy
// where the user can act. Rules are read in order; the first that applies wins.
import { CreationError, type CreationAction } from "./creation-error";
import {
  ghWasOffline,
  GITHUB_OFFLINE_MESSAGE,
  VERCEL_OFFLINE_MESSAGE,
  vercelWasOffline,
} from "./network";
import type { ToolResult } from "./runner";
import { BUILD_FAILED_ENDING, buildLogOnce, cliOwnLines } from "./vercel-output";

/**
 * How many of a failed build's last lines are shown and handed to Claude Code: enough to see the
 * error, never a whole log.
 */
export const BUILD_LOG_LINES = 20;

/**
 * How much of the output travels as details: all of it, the last N non-blank lines, or the last
 * BUILD_LOG_LINES lines of a failed build's own log (relayed once, without the CLI's hints).
 */
export type DetailsAmount = "all" | 12 | 15 | 20 | "build-log";

/** A pattern searched in the combined output, a test of that output, or a flag of the result. */
export type RulePattern =
  RegExp | ((output: string) => boolean) | "spawnFailed" | "argumentRefused" | "timedOut";

export interface ClassificationRule {
  readonly pattern: RulePattern;
  /** The sentence for the user; null gives the caller's fallback, which names the operation. */
  readonly message: string | null;
  readonly action?: CreationAction;
  readonly details: DetailsAmount;
}

/**
 * A tool that refuses our arguments (an option its release does not know) is a fault of ours,
 * not of the user's account: it gets the plain failure of the operation, with the details.
 */
export const REFUSED_ARGUMENTS =
  /unknown or unexpected option|unknown flag|unknown shorthand flag|unknown command|unknown subcommand/i;

// So does a start the host refused for one of our arguments: the tool is there, so it never
// gets the "install" remedy.
const ARGUMENT_REFUSED_RULE = {
  pattern: "argumentRefused",
  message: null,
  details: "all",
} as const satisfies ClassificationRule;

/**
 * The failures any gh run can meet (no gh, too slow, our own arguments, no internet, nobody
 * logged in), each worded the same whatever the operation was.
 */
export const GH_COMMON_RULES = [
  ARGUMENT_REFUSED_RULE,
  {
    pattern: "spawnFailed",
    message: "O GitHub não está instalado neste computador.",
    action: { kind: "setup", id: "gh" },
    details: "all",
  },
  {
    pattern: "timedOut",
    message: "O GitHub demorou demais para responder. Tente novamente.",
    details: 12,
  },
  { pattern: REFUSED_ARGUMENTS, message: null, details: 12 },
  { pattern: ghWasOffline, message: GITHUB_OFFLINE_MESSAGE, details: 12 },
  {
    pattern: /gh auth login|not logged in|HTTP 401|authentication required|Bad credentials/i,
    message: "A conta do GitHub não está conectada.",
    action: { kind: "setup", id: "github-auth" },
    details: 12,
  },
] as const satisfies readonly ClassificationRule[];

// Case-insensitive and without the s flag, so "." never crosses a line break.
export const GH_FAILURE_RULES = [
  ...GH_COMMON_RULES,
  {
    pattern: /Name already exists/i,
    message: "Esse nome já está em uso na sua conta do GitHub. Escolha outro nome.",
    details: 12,
  },
  {
    pattern: /Could not resolve to a Repository|template.*not found|HTTP 404/i,
    message: "O modelo de aplicativo não foi encontrado no GitHub.",
    action: { kind: "settings" },
    details: 12,
  },
  {
    pattern: /Permission denied \(publickey\)|Host key verification failed/i,
    message: "O repositório foi criado, mas não foi possível baixá-lo. Clique em Tentar novamente.",
    details: 12,
  },
  {
    pattern: /HTTP 403|Resource not accessible|scope/i,
    message: "A conta do GitHub precisa de uma nova autorização. Conecte novamente.",
    action: { kind: "reconnect", id: "github-auth" },
    details: 12,
  },
] as const satisfies readonly ClassificationRule[];

const BUILD_FAILED_MESSAGE =
  "O aplicativo não conseguiu ser montado na Vercel. Tente novamente; se continuar, peça ajuda e envie os detalhes técnicos.";

/** The failures any Vercel CLI run can meet, worded the same whatever the operation was. */
export const VERCEL_COMMON_RULES = [
  ARGUMENT_REFUSED_RULE,
  {
    pattern: "spawnFailed",
    message: "A Vercel não está instalada neste computador.",
    action: { kind: "setup", id: "vercel" },
    details: "all",
  },
  {
    pattern: "timedOut",
    message: "A Vercel demorou demais para responder. Tente novamente.",
    details: 12,
  },
  { pattern: REFUSED_ARGUMENTS, message: null, details: 12 },
  { pattern: vercelWasOffline, message: VERCEL_OFFLINE_MESSAGE, details: 12 },
  {
    pattern:
      /vercel login|No existing credentials|token is not valid|not authorized|Not authenticated/i,
    message: "A conta da Vercel não está conectada.",
    action: { kind: "setup", id: "vercel-auth" },
    details: 12,
  },
] as const satisfies readonly ClassificationRule[];

// Matched against the CLI's own lines only (see classifyVercelFailure): a build log relayed by
// `vercel deploy` may hold any words ("fetch failed", "scope", "permission"). A failed build's
// own ending comes before the connection rows: its log may say "fetch failed".
export const VERCEL_FAILURE_RULES = [
  ...VERCEL_COMMON_RULES.slice(0, 3),
  // The CLI's own ending of a failed build: `Error: Command "npm run build" exited with 1`.
  {
    pattern: (output: string) => output.split("\n").some((line) => BUILD_FAILED_ENDING.test(line)),
    message: BUILD_FAILED_MESSAGE,
    action: { kind: "fix-build" },
    details: "build-log",
  },
  ...VERCEL_COMMON_RULES.slice(3),
  {
    pattern: /permission|forbidden|\b403\b|not allowed|scope/i,
    message: "A Vercel recusou a publicação por falta de permissão. Conecte a conta novamente.",
    action: { kind: "reconnect", id: "vercel-auth" },
    details: 12,
  },
  {
    pattern: /rate limit|too many/i,
    message: "Limite de uso da Vercel atingido. Tente novamente mais tarde.",
    details: 12,
  },
  {
    pattern: /Build Failed|exited with \d+|Command ".*" exited|build failed/i,
    message: BUILD_FAILED_MESSAGE,
    action: { kind: "fix-build" },
    details: "build-log",
  },
] as const satisfies readonly ClassificationRule[];

/** stdout and stderr, the empty ones left out, joined by a line break and trimmed. */
export function combinedOutput(result: Pick<ToolResult, "stdout" | "stderr">): string {
  return [result.stdout, result.stderr]
    .filter((part) => part !== "")
    .join("\n")
    .trim();
}

/** The last `count` lines that hold more than white space; kept lines are not trimmed. */
export function lastLines(text: string, count = 12): string {
  if (count <= 0) return "";
  return text
    .split("\n")
    .filter((line) => line.trim() !== "")
    .slice(-count)
    .join("\n");
}

// A tool's list of the options it accepts (Vercel: "… accepts: --api, --cwd, …, --scope, …";
// gh: the flag lines of its usage text) names words such as "scope" that say nothing about
// what went wrong.
const OPTION_LIST_LINE = /accepts: --|^\s+(?:-[A-Za-z0-9], )?--[a-z0-9][a-z0-9-]*\b/;

/** The output without the tools' lists of accepted options, for the pattern tests. */
export function withoutOptionLists(output: string): string {
  return output
    .split("\n")
    .filter((line) => !OPTION_LIST_LINE.test(line))
    .join("\n");
}

function patternHolds(pattern: RulePattern, result: ToolResult, output: string): boolean {
  if (pattern === "spawnFailed") return result.spawnFailed;
  if (pattern === "argumentRefused") return result.argumentRefused === true;
  if (pattern === "timedOut") return result.timedOut;
  if (typeof pattern === "function") return pattern(output);
  return pattern.test(output);
}

/** The first row of a table whose pattern holds for this run, read in order. */
export function firstMatchingRule<Row extends { readonly pattern: RulePattern }>(
  rules: readonly Row[],
  result: ToolResult,
  output: string,
): Row | undefined {
  return rules.find((rule) => patternHolds(rule.pattern, result, output));
}

/** The details a row asks for: the whole output, its last lines or the build's last lines. */
export function detailsOf(output: string, amount: DetailsAmount): string {
  if (amount === "all") return output;
  if (amount === "build-log") return lastLines(buildLogOnce(output).join("\n"), BUILD_LOG_LINES);
  return lastLines(output, amount);
}

/** A failed run read against a table: the sentence, the remedy (if any) and the details. */
export interface FailureReading {
  readonly message: string;
  readonly action?: CreationAction;
  readonly details: string;
}

export function readFailure(
  rules: readonly ClassificationRule[],
  result: ToolResult,
  fallback: string,
  matchableOf: (output: string) => string = withoutOptionLists,
): FailureReading {
  const output = combinedOutput(result);
  const rule = firstMatchingRule(rules, result, matchableOf(output));
  if (!rule) return { message: fallback, details: lastLines(output, 12) };
  const details = detailsOf(output, rule.details);
  const message = rule.message ?? fallback;
  return rule.action ? { message, action: rule.action, details } : { message, details };
}

/** The Vercel CLI's own lines, for the pattern tests: a relayed build log may say anything. */
export const vercelMatchable = (output: string) =>
  cliOwnLines(withoutOptionLists(output)).join("\n");

function classify(
  rules: readonly ClassificationRule[],
  step: number,
  result: ToolResult,
  fallback: string,
  matchableOf: (output: string) => string = withoutOptionLists,
): CreationError {
  const { message, action, details } = readFailure(rules, result, fallback, matchableOf);
  return action
    ? new CreationError(step, message, { action, details })
    : new CreationError(step, message, { details });
}

export function classifyGhFailure(
  step: number,
  result: ToolResult,
  fallback: string,
): CreationError {
  return classify(GH_FAILURE_RULES, step, result, fallback);
}

/** A Vercel team as the sentences name it: its name when known, else its id. */
export interface NamedTeam {
  readonly id: string;
  readonly name: string | null;
  /** The user's own personal team, which the sentences call "sua conta". */
  readonly personal?: boolean;
}

// What 60.1.3 prints, as text or as its agent payload, for a `--scope` the signed-in account
// cannot reach: a team it left, one that was removed, or another account's.
const TEAM_UNREACHABLE =
  /specified scope does not exist|do not have access to the specified team|scope_not_accessible|no longer a member of the previously selected team/i;

export function teamUnreachableMessage(team: NamedTeam): string {
  const named = team.name ? `“${team.name}”` : team.id;
  return `A conta da Vercel conectada não alcança o time ${named}, onde está este app: a conta saiu desse time, ele foi removido, ou é outra conta. Conecte a conta da Vercel que participa do time.`;
}

/** The row that names the team a command was run in when the CLI refuses to reach it. */
export function teamUnreachableRule(team: NamedTeam): ClassificationRule {
  return {
    pattern: TEAM_UNREACHABLE,
    message: teamUnreachableMessage(team),
    action: { kind: "reconnect", id: "vercel-auth" },
    details: 12,
  };
}

/** A failed Vercel run; `team`, the team it was run in, is named when the CLI cannot reach it. */
export function classifyVercelFailure(
  step: number,
  result: ToolResult,
  fallback: string,
  team?: NamedTeam,
): CreationError {
  const rules = team
    ? [
        ...VERCEL_FAILURE_RULES.slice(0, 4),
        teamUnreachableRule(team),
        ...VERCEL_FAILURE_RULES.slice(4),
      ]
    : VERCEL_FAILURE_RULES;
  return classify(rules, step, result, fallback, vercelMatchable);
}

/** Said when the user's own new repository cannot be found for the clone. */
export function repositoryMissingMessage(name: string): string {
  return `Não encontrei o repositório “${name}” na sua conta do GitHub. Aguarde alguns segundos e clique em Tentar novamente.`;
}

// gh names a repository it cannot find the same way for the template and for the user's own.
const REPOSITORY_NOT_FOUND = /Could not resolve to a Repository/i;

/**
 * A failed clone of the user's own repository (just made from the template): a missing
 * repository is the user's, not the template; everything else reads as any gh failure.
 */
export function classifyCloneFailure(
  step: number,
  result: ToolResult,
  name: string,
): CreationError {
  const output = combinedOutput(result);
  if (!result.spawnFailed && !result.timedOut && REPOSITORY_NOT_FOUND.test(output)) {
    return new CreationError(step, repositoryMissingMessage(name), {
      details: lastLines(output, 12),
    });
  }
  return classifyGhFailure(step, result, "Não foi possível clonar o repositório.");
}
