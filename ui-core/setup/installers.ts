// Installing the tools (winget or npm) and connecting, switching and logging out
// the accounts through the tools' own browser logins.
import { combinedOutput, lastLines } from "../classify";
import { GITHUB_DEVICE_PAGE, VERCEL_SITE_DOMAIN } from "../constants";
import { hostCommands } from "../host";
import {
  ghWasOffline,
  GITHUB_OFFLINE_MESSAGE,
  OFFLINE_PATTERNS,
  VERCEL_OFFLINE_MESSAGE,
  vercelWasOffline,
} from "../network";
import { openUrl, runTool, type ChildHandle, type ToolResult } from "../runner";
import { GH_COMMANDS, VERCEL_COMMANDS } from "../tool-commands";
import { ghAuthFlags } from "./gh-flags";
import {
  checkRequirement,
  REQUIREMENT_BY_ID,
  type AccountRequirementId,
  type LoginPrompt,
  type RequirementId,
} from "./requirements";
import { SetupError } from "./setup-error";

export const WINGET_PACKAGES: Readonly<Partial<Record<RequirementId, string>>> = {
  node: "OpenJS.NodeJS.LTS",
  git: "Git.Git",
  gh: "GitHub.cli",
};

/** Installed globally with npm. */
export const NPM_PACKAGES: Readonly<Partial<Record<RequirementId, string>>> = {
  vercel: "vercel",
  claude: "@anthropic-ai/claude-code",
};

/** Shown in the login prompt while an account is being switched. */
export const SWITCH_HINTS: Readonly<Record<AccountRequirementId, string>> = {
  "github-auth":
    "Se a página mostrar a conta antiga, clique em “Use a different account” e entre com a outra conta.",
  "vercel-auth":
    "Se a página mostrar a conta antiga, saia dela no site da Vercel e entre com a outra conta.",
};

const MINUTE_MS = 60000;
export const WINGET_TIMEOUT_MS = 20 * MINUTE_MS;
export const NPM_TIMEOUT_MS = 10 * MINUTE_MS;
export const LOGIN_TIMEOUT_MS = 15 * MINUTE_MS;
export const GITHUB_FOLLOW_UP_TIMEOUT_MS = MINUTE_MS;
export const LOGOUT_TIMEOUT_MS = MINUTE_MS;

/** Setup failures carry at most this many lines of tool output. */
export const SETUP_DETAIL_LINES = 15;

export const ALREADY_INSTALLED_PATTERN =
  /already installed|no available upgrade|no newer package versions/i;

export type ProgressReport = (phrase: string) => void;
export type PromptReport = (prompt: LoginPrompt) => void;

// ---- Installation ----------------------------------------------------------------------------

/** Tried in order on the lower-cased chunk; the first that holds gives the phrase. */
export const INSTALL_PROGRESS_PHRASES = [
  {
    test: (chunk: string) => chunk.includes("found "),
    phrase: "Encontrado. Preparando download...",
  },
  { test: (chunk: string) => chunk.includes("downloading"), phrase: "Baixando..." },
  {
    test: (chunk: string) => chunk.includes("verified installer hash"),
    phrase: "Download concluído.",
  },
  {
    test: (chunk: string) => chunk.includes("starting package install"),
    phrase: "Instalando... (se o Windows perguntar, clique em “Sim”)",
  },
  {
    test: (chunk: string) =>
      chunk.includes("successfully installed") ||
      (chunk.includes("added ") && chunk.includes("package")),
    phrase: "Instalado!",
  },
] as const;

/** The progress phrase for one chunk of installer output, or null to keep the current one. */
export function installProgressPhrase(chunk: string): string | null {
  const lower = chunk.toLowerCase();
  return INSTALL_PROGRESS_PHRASES.find((row) => row.test(lower))?.phrase ?? null;
}

interface FailureRule {
  /** `text` is the lower-cased combined output. */
  readonly test: (result: ToolResult, text: string) => boolean;
  readonly message: (label: string) => string;
  readonly wholeOutput?: boolean;
}

const containsAny =
  (...words: string[]) =>
  (_result: ToolResult, text: string) =>
    words.some((word) => text.includes(word.toLowerCase()));

const timedOut = (result: ToolResult) => result.timedOut;
const spawnFailed = (result: ToolResult) => result.spawnFailed;
const always = () => true;

export const WINGET_FAILURE_RULES: readonly FailureRule[] = [
  {
    test: spawnFailed,
    message: () =>
      "O instalador do Windows (winget) não está disponível neste computador. Atualize o “Instalador de Aplicativo” pela Microsoft Store e tente de novo.",
    wholeOutput: true,
  },
  {
    test: timedOut,
    message: (label) => `A instalação do ${label} demorou demais. Tente novamente.`,
  },
  {
    test: containsAny("1602", "cancel", "canceled", "cancelled", "0x800704c7"),
    message: (label) =>
      `A instalação do ${label} foi cancelada. Clique em instalar de novo e, quando o Windows perguntar, clique em “Sim”.`,
  },
  {
    test: containsAny("0x80072ee7", "0x80072efd", "network", "internet", "download"),
    message: (label) =>
      `Não foi possível baixar o ${label}. Verifique sua internet e tente de novo.`,
  },
  {
    test: always,
    message: (label) => `Não foi possível instalar o ${label}. Tente novamente em instantes.`,
  },
];

export const NPM_FAILURE_RULES: readonly FailureRule[] = [
  {
    test: spawnFailed,
    message: (label) => `Para instalar o ${label}, o Node.js precisa estar instalado primeiro.`,
    wholeOutput: true,
  },
  {
    test: timedOut,
    message: (label) => `A instalação do ${label} demorou demais. Tente novamente.`,
  },
  {
    // Offline, npm retries for about a minute and ends with one of these codes.
    // The Node.js codes (ENOTFOUND, ETIMEDOUT, ECONNRESET, EAI_AGAIN, ECONNREFUSED, …) are the
    // network table's; npm's own word for it is "network".
    test: (result, text) =>
      containsAny("network")(result, text) || OFFLINE_PATTERNS.node.test(text),
    message: (label) =>
      `Não foi possível baixar o ${label}. Verifique sua internet e tente de novo.`,
  },
  {
    test: containsAny("EPERM", "EACCES", "EBUSY"),
    message: (label) =>
      `O Windows bloqueou a instalação do ${label}. Feche outros programas e tente novamente.`,
  },
  {
    test: always,
    message: (label) => `Não foi possível instalar o ${label}. Tente novamente em instantes.`,
  },
];

function classifyFailure(
  rules: readonly FailureRule[],
  result: ToolResult,
  label: string,
): SetupError {
  const output = combinedOutput(result);
  const lower = output.toLowerCase();
  // The last rule of every table always holds.
  const rule = rules.find((candidate) => candidate.test(result, lower)) ?? rules[rules.length - 1];
  return new SetupError(
    rule.message(label),
    rule.wholeOutput ? output : lastLines(output, SETUP_DETAIL_LINES),
  );
}

export function classifyWingetFailure(result: ToolResult, label: string): SetupError {
  return classifyFailure(WINGET_FAILURE_RULES, result, label);
}

export function classifyNpmFailure(result: ToolResult, label: string): SetupError {
  return classifyFailure(NPM_FAILURE_RULES, result, label);
}

/** Asks the host to reload PATH so that a program installed just now is found; never fails. */
export async function refreshPath(): Promise<void> {
  try {
    await hostCommands.refreshPath();
  } catch {
    // A PATH that stays old shows up in the check that follows the installation.
  }
}

/** Installs a tool and verifies that the computer now finds it; fails with a SetupError. */
export async function installTool(id: RequirementId, report: ProgressReport): Promise<void> {
  const label = REQUIREMENT_BY_ID[id].label;
  const onLine = (chunk: string) => {
    const phrase = installProgressPhrase(chunk);
    if (phrase !== null) report(phrase);
  };
  const wingetPackage = WINGET_PACKAGES[id];
  const npmPackage = NPM_PACKAGES[id];
  if (wingetPackage !== undefined) {
    report("Iniciando instalação...");
    const result = await runTool(
      "winget",
      [
        "install",
        "--id",
        wingetPackage,
        "-e",
        "--silent",
        "--accept-source-agreements",
        "--accept-package-agreements",
        "--disable-interactivity",
      ],
      null,
      { timeoutMs: WINGET_TIMEOUT_MS, onLine },
    );
    // winget exits with an error when the package is already there; that is what we want.
    if (!result.success && !ALREADY_INSTALLED_PATTERN.test(combinedOutput(result))) {
      throw classifyWingetFailure(result, label);
    }
  } else if (npmPackage !== undefined) {
    report("Baixando e instalando...");
    const result = await runTool("npm", ["install", "-g", npmPackage], null, {
      timeoutMs: NPM_TIMEOUT_MS,
      onLine,
    });
    if (!result.success) throw classifyNpmFailure(result, label);
  } else {
    throw new SetupError(`${label} não pode ser instalado automaticamente.`);
  }
  report("Conferindo instalação...");
  await refreshPath();
  const check = await checkRequirement(id);
  if (!check.ok) {
    throw new SetupError(
      `O ${label} foi instalado, mas o computador ainda não o reconhece. Feche e abra o Velarto Hub novamente.`,
    );
  }
}

// ---- Account connection ----------------------------------------------------------------------

const CONNECTED_MESSAGE = "Conta conectada! Finalizando...";

// Not the runner's base environment: GH_PROMPT_DISABLED would stop the device login.
export const GITHUB_LOGIN_ENV = { NO_COLOR: "1", GH_NO_UPDATE_NOTIFIER: "1" } as const;

// "! First copy your one-time code: ABCD-1234", or with --clipboard on a current release
// "! One-time code (ABCD-1234) copied to clipboard".
const GITHUB_CODE_PATTERN = /one-time code(?::\s*|\s*\(\s*)([A-Z0-9]{4}-[A-Z0-9]{4})/i;
const GITHUB_CODE_COPIED_PATTERN = /copied to clipboard/i;
// Through a pipe gh prints the address and never opens a browser itself.
const GITHUB_OPEN_URL_PATTERN = /open this url/i;
const GITHUB_PRESS_ENTER_PATTERN = /press enter/i;
const GITHUB_DONE_PATTERN = /authentication complete|logged in as/i;

export const GITHUB_PAGE_OPENED =
  "Confirme o código abaixo na página do GitHub que abriu no navegador.";
export const GITHUB_PAGE_OPENED_CODE_COPIED =
  "O código abaixo já foi copiado: cole-o na página do GitHub que abriu no navegador e confirme.";
export const GITHUB_PAGE_NOT_OPENED =
  "Não consegui abrir o navegador. Clique no link abaixo, digite o código e confirme.";

const ghOffline = (_result: ToolResult, text: string) => ghWasOffline(text);
const vercelOffline = (_result: ToolResult, text: string) => vercelWasOffline(text);

export const GITHUB_LOGIN_FAILURE_RULES: readonly FailureRule[] = [
  {
    test: timedOut,
    message: () => "O tempo para confirmar no GitHub acabou. Clique em conectar de novo.",
  },
  { test: ghOffline, message: () => GITHUB_OFFLINE_MESSAGE },
  {
    test: containsAny("access_denied", "denied"),
    message: () =>
      "A conexão foi recusada na página do GitHub. Clique em conectar e escolha “Authorize”.",
  },
  { test: containsAny("expired"), message: () => "O código expirou. Clique em conectar de novo." },
  { test: always, message: () => "Não foi possível conectar a conta do GitHub. Tente novamente." },
];

/** GitHub's device login, done by `gh` in the browser, which the app opens itself. */
export async function loginGitHub(report: PromptReport): Promise<void> {
  report({ message: "Abrindo o GitHub no navegador..." });
  const args = GH_COMMANDS.login(await ghAuthFlags("login"));
  let child: ChildHandle | null = null;
  let code: string | undefined;
  let copied = false;
  let connected = false;
  let pageOpened: Promise<boolean> | null = null;

  const showCode = (opened: boolean) => {
    if (code === undefined || connected) return;
    const message = !opened
      ? GITHUB_PAGE_NOT_OPENED
      : copied
        ? GITHUB_PAGE_OPENED_CODE_COPIED
        : GITHUB_PAGE_OPENED;
    report({ message, code, url: GITHUB_DEVICE_PAGE });
  };
  // Opened once, through the opener and its allow-list; the address is ours, never gh's.
  const openDevicePage = () => {
    pageOpened ??= openUrl(GITHUB_DEVICE_PAGE).then(
      () => true,
      () => false,
    );
    void pageOpened.then(showCode);
  };

  const result = await runTool("gh", args, null, {
    timeoutMs: LOGIN_TIMEOUT_MS,
    baseEnv: false,
    env: { ...GITHUB_LOGIN_ENV },
    onSpawn: (handle) => {
      child = handle;
    },
    onLine: (chunk) => {
      const match = GITHUB_CODE_PATTERN.exec(chunk);
      if (match) {
        code = match[1].toUpperCase();
        copied = GITHUB_CODE_COPIED_PATTERN.test(chunk);
        report({ message: GITHUB_PAGE_OPENED, code, url: GITHUB_DEVICE_PAGE });
      }
      if (match || GITHUB_OPEN_URL_PATTERN.test(chunk)) openDevicePage();
      if (GITHUB_PRESS_ENTER_PATTERN.test(chunk) && child) {
        // gh waits for Enter before it opens the browser. A lost write leaves the run to its
        // time-out, which reports the failure.
        child.write("\n").catch(() => {});
      }
      if (GITHUB_DONE_PATTERN.test(chunk)) {
        connected = true;
        report(
          code === undefined
            ? { message: CONNECTED_MESSAGE }
            : { message: CONNECTED_MESSAGE, code },
        );
      }
    },
  });
  connected = true;
  if (!result.success) throw classifyFailure(GITHUB_LOGIN_FAILURE_RULES, result, "");
  // Let git use the new login over https; these change nothing when they fail.
  await runTool("gh", GH_COMMANDS.setupGit(), null, { timeoutMs: GITHUB_FOLLOW_UP_TIMEOUT_MS });
  await runTool("gh", GH_COMMANDS.gitProtocol(), null, { timeoutMs: GITHUB_FOLLOW_UP_TIMEOUT_MS });
}

/**
 * The first address in the chunk that leads to the Vercel site: from "https://" to the next
 * blank, holding the site's domain, a slash and more; closing punctuation is dropped.
 */
export function findVercelLink(chunk: string): string | undefined {
  const lower = chunk.toLowerCase();
  const site = VERCEL_SITE_DOMAIN.toLowerCase() + "/";
  for (
    let start = lower.indexOf("https://");
    start !== -1;
    start = lower.indexOf("https://", start + 1)
  ) {
    const stretch = /^\S+/.exec(chunk.slice(start))![0];
    const at = stretch.toLowerCase().indexOf(site);
    if (at !== -1 && at + site.length < stretch.length) return stretch.replace(/[)\].,]+$/, "");
  }
  return undefined;
}

const VERCEL_CODE_PATTERN = /\b([A-Z0-9]{4}-[A-Z0-9]{4})\b/;
const VERCEL_DONE_PATTERN = /success|logged in|congratulations/i;

export const VERCEL_LOGIN_FAILURE_RULES: readonly FailureRule[] = [
  {
    test: spawnFailed,
    message: () => "Instale a Vercel antes de conectar a conta.",
    wholeOutput: true,
  },
  {
    test: (result, text) => result.timedOut || text.includes("timed out"),
    message: () => "O tempo para confirmar na Vercel acabou. Clique em conectar de novo.",
  },
  { test: vercelOffline, message: () => VERCEL_OFFLINE_MESSAGE },
  {
    test: containsAny("denied", "rejected"),
    message: () => "A conexão foi recusada na página da Vercel. Clique em conectar e confirme.",
  },
  { test: always, message: () => "Não foi possível conectar a conta da Vercel. Tente novamente." },
];

/** The Vercel CLI's browser login. */
export async function loginVercel(report: PromptReport): Promise<void> {
  report({ message: "Abrindo a Vercel no navegador..." });
  const result = await runTool("vercel", VERCEL_COMMANDS.login(), null, {
    timeoutMs: LOGIN_TIMEOUT_MS,
    onLine: (chunk) => {
      const url = findVercelLink(chunk);
      const code = VERCEL_CODE_PATTERN.exec(chunk)?.[1];
      if (url !== undefined || code !== undefined) {
        report({
          message: "Confirme o acesso na página da Vercel que abriu no navegador.",
          ...(url !== undefined && { url }),
          ...(code !== undefined && { code }),
        });
      }
      if (VERCEL_DONE_PATTERN.test(chunk)) report({ message: CONNECTED_MESSAGE });
    },
  });
  if (!result.success) throw classifyFailure(VERCEL_LOGIN_FAILURE_RULES, result, "");
}

/** Connects an account and verifies it; fails with a SetupError. */
export async function connectAccount(id: RequirementId, report: PromptReport): Promise<void> {
  if (id === "github-auth") await loginGitHub(report);
  else if (id === "vercel-auth") await loginVercel(report);
  else throw new SetupError("Conta desconhecida.");
  report({ message: "Conferindo conexão..." });
  const check = await checkRequirement(id);
  if (!check.ok) throw new SetupError("A conexão não foi concluída. Tente novamente.");
}

const NOT_LOGGED_IN_PATTERN = /not logged in|not currently logged in/i;

/**
 * Logs an account out; `account` is the connected name when known (gh then logs out only
 * that user). Nobody being logged in counts as done. Fails with a SetupError.
 */
export async function logoutAccount(id: RequirementId, account?: string): Promise<void> {
  const label = REQUIREMENT_BY_ID[id].label;
  let result: ToolResult;
  if (id === "github-auth") {
    const args = GH_COMMANDS.logout(await ghAuthFlags("logout"), account);
    result = await runTool("gh", args, null, { timeoutMs: LOGOUT_TIMEOUT_MS });
  } else if (id === "vercel-auth") {
    result = await runTool("vercel", VERCEL_COMMANDS.logout(), null, {
      timeoutMs: LOGOUT_TIMEOUT_MS,
    });
  } else {
    throw new SetupError("Conta desconhecida.");
  }
  if (result.success) return;
  const output = combinedOutput(result);
  if (NOT_LOGGED_IN_PATTERN.test(output)) return;
  const offline = id === "github-auth" ? ghWasOffline(output) : vercelWasOffline(output);
  if (!result.timedOut && offline) {
    throw new SetupError(
      id === "github-auth" ? GITHUB_OFFLINE_MESSAGE : VERCEL_OFFLINE_MESSAGE,
      lastLines(output, SETUP_DETAIL_LINES),
    );
  }
  throw new SetupError(
    result.timedOut
      ? `A desconexão da ${label} demorou demais. Tente novamente.`
      : `Não foi possível desconectar a ${label}. Tente novamente em instantes.`,
    lastLines(output, SETUP_DETAIL_LINES),
  );
}
