// The seven things this computer needs before it can create an application, and
// the check that tells whether each one is there.
import { combinedOutput } from "../classify";
import { gitHubStatusUnverifiable } from "../github-status";
import { GITHUB_OFFLINE_MESSAGE, VERCEL_OFFLINE_MESSAGE, vercelWasOffline } from "../network";
import { runTool } from "../runner";
import { GH_COMMANDS, VERCEL_COMMANDS } from "../tool-commands";

export type ToolRequirementId = "node" | "git" | "gh" | "vercel" | "claude";
export type AccountRequirementId = "github-auth" | "vercel-auth";
export type RequirementId = ToolRequirementId | AccountRequirementId;
export type RequirementKind = "tool" | "account";

export interface Requirement {
  readonly id: RequirementId;
  readonly kind: RequirementKind;
  readonly label: string;
  readonly description: string;
  readonly actionLabel: string;
  /** The requirement that must be satisfied first. */
  readonly dependsOn?: RequirementId;
}

/** The catalogue; its order is the order of the views, of fix-all and of the dependants' re-check. */
export const REQUIREMENTS = [
  {
    id: "node",
    kind: "tool",
    label: "Node.js",
    description: "Motor que roda os aplicativos",
    actionLabel: "Instalar Node.js",
  },
  {
    id: "git",
    kind: "tool",
    label: "Git",
    description: "Guarda o histórico do código",
    actionLabel: "Instalar Git",
  },
  {
    id: "gh",
    kind: "tool",
    label: "GitHub",
    description: "Ferramenta do GitHub",
    actionLabel: "Instalar GitHub CLI",
  },
  {
    id: "github-auth",
    kind: "account",
    label: "Conta do GitHub",
    description: "Onde o código fica salvo",
    actionLabel: "Conectar Conta do GitHub",
    dependsOn: "gh",
  },
  {
    id: "vercel",
    kind: "tool",
    label: "Vercel",
    description: "Ferramenta de publicação",
    actionLabel: "Instalar Vercel CLI",
    dependsOn: "node",
  },
  {
    id: "vercel-auth",
    kind: "account",
    label: "Conta da Vercel",
    description: "Onde o app fica no ar",
    actionLabel: "Conectar Conta da Vercel",
    dependsOn: "vercel",
  },
  {
    id: "claude",
    kind: "tool",
    label: "Claude Code",
    description: "Assistente que edita os apps",
    actionLabel: "Instalar Claude Code",
    dependsOn: "node",
  },
] as const satisfies readonly Requirement[];

export const REQUIREMENT_BY_ID: Readonly<Record<RequirementId, Requirement>> = Object.fromEntries(
  REQUIREMENTS.map((req) => [req.id, req]),
) as Record<RequirementId, Requirement>;

export function isRequirementId(text: string): text is RequirementId {
  return Object.hasOwn(REQUIREMENT_BY_ID, text);
}

/** What a login asks the user to do in the browser. */
export interface LoginPrompt {
  readonly message: string;
  readonly code?: string;
  readonly url?: string;
  /** Added by the setup controller while an account is being switched. */
  readonly hint?: string;
}

/** The state of one requirement; each update replaces the whole record. */
export type RequirementState =
  | { readonly status: "checking" }
  | { readonly status: "ok"; readonly detail?: string }
  | { readonly status: "missing" }
  | { readonly status: "working"; readonly progress: string; readonly prompt?: LoginPrompt }
  | {
      readonly status: "error";
      readonly message: string;
      readonly details?: string;
      /** A terminal command that installs it by hand, shown with a copy button. */
      readonly command?: string;
      /** The check could not reach the service: the account may well be connected. */
      readonly offline?: true;
    };

export type RequirementStatus = RequirementState["status"];

export type SetupSummary = "ready" | "checking" | "needs-setup";

export interface RequirementCheck {
  readonly ok: boolean;
  readonly detail?: string;
  /** Not satisfied as far as we know, because the service could not be reached. */
  readonly offline?: true;
}

export const CHECK_TIMEOUT_MS = 30000;
export const VERCEL_WHOAMI_TIMEOUT_MS = 60000;

/** The first line that is not blank once trimmed, if any. */
export function firstNonEmptyLine(text: string): string | undefined {
  for (const line of text.split(/\r?\n/)) {
    const trimmed = line.trim();
    if (trimmed) return trimmed;
  }
  return undefined;
}

// Newer gh prints "account octocat (keyring)", older gh "as octocat (/path/hosts.yml)".
const ACCOUNT_NAME_PATTERNS = [/account\s+(\S+)/i, /as\s+(\S+)/i] as const;

/** The account name in the output of `gh auth status`, if one can be read. */
export function githubAccountName(output: string): string | undefined {
  for (const pattern of ACCOUNT_NAME_PATTERNS) {
    const match = pattern.exec(output);
    if (match) return match[1].replace(/[()]/g, "") || undefined;
  }
  return undefined;
}

function withDetail(detail: string | undefined): RequirementCheck {
  return detail === undefined ? { ok: true } : { ok: true, detail };
}

const UNREACHABLE: RequirementCheck = { ok: false, offline: true };

/** What an account's row says when its service could not be reached. */
export const OFFLINE_MESSAGES: Readonly<Record<AccountRequirementId, string>> = {
  "github-auth": GITHUB_OFFLINE_MESSAGE,
  "vercel-auth": VERCEL_OFFLINE_MESSAGE,
};

/** Whether one requirement is satisfied; never fails (a run that fails means "not satisfied"). */
export async function checkRequirement(id: RequirementId): Promise<RequirementCheck> {
  switch (id) {
    case "github-auth": {
      const result = await runTool("gh", GH_COMMANDS.authStatusOfHost(), null, {
        timeoutMs: CHECK_TIMEOUT_MS,
      });
      const output = combinedOutput(result);
      if (result.success) return withDetail(githubAccountName(output));
      if (result.timedOut || (await gitHubStatusUnverifiable(output))) return UNREACHABLE;
      return { ok: false };
    }
    case "vercel-auth": {
      const result = await runTool("vercel", VERCEL_COMMANDS.whoami(), null, {
        timeoutMs: VERCEL_WHOAMI_TIMEOUT_MS,
      });
      if (result.success) return withDetail(firstNonEmptyLine(result.stdout));
      // Offline, a stored login makes whoami wait about 15 s and print nothing but its banner.
      return result.timedOut || vercelWasOffline(combinedOutput(result))
        ? UNREACHABLE
        : { ok: false };
    }
    default: {
      const result = await runTool(id, ["--version"], null, { timeoutMs: CHECK_TIMEOUT_MS });
      if (!result.success) return { ok: false };
      return withDetail(firstNonEmptyLine(result.stdout) ?? firstNonEmptyLine(result.stderr));
    }
  }
}
