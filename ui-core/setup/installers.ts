// Installing the tools (winget or npm) and connecting, switching and logging out
// the accounts through the tools' own browser logins.
import {
  combinedOutput,
  detailsOf,
  firstMatchingRule,
  lastLines,
  type DetailsAmount,
  type RulePattern,
} from "../classify";
import { GITHUB_DEVICE_PAGE, VERCEL_SITE_DOMAIN } from "../constants";
import { errorText } from "../errors";
import { hostCommands } from "../host";
import {
  ghWasOffline,
  GITHUB_OFFLINE_MESSAGE,
  OFFLINE_PATTERNS,
  VERCEL_OFFLINE_MESSAGE,
  vercelWasOffline,
} from "../network";
import { openUrl, runTool, type ChildHandle, type ToolResult } from "../runner";
import { systemFacts, type DistributionFamily, type OsName } from "../system";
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

/**
 * The distribution's own packages for the same tools on Linux, installed through the
 * desktop's package service. Fedora ships npm apart from Node.js under another name.
 */
export const SYSTEM_PACKAGES: Readonly<
  Record<"debian" | "fedora", Readonly<Partial<Record<RequirementId, readonly string[]>>>>
> = {
  debian: { node: ["nodejs", "npm"], git: ["git"], gh: ["gh"] },
  fedora: { node: ["nodejs", "nodejs-npm"], git: ["git"], gh: ["gh"] },
};

/** What the user types in a terminal when there is no package service, per family. */
export const SYSTEM_INSTALL_COMMANDS: Readonly<
  Record<"debian" | "fedora", (packages: readonly string[]) => string>
> = {
  debian: (packages) => `sudo apt install -y ${packages.join(" ")}`,
  fedora: (packages) => `sudo dnf install -y ${packages.join(" ")}`,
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
/** The package service waits for the user's password too. */
export const PACKAGE_SERVICE_TIMEOUT_MS = 20 * MINUTE_MS;
export const NPM_TIMEOUT_MS = 10 * MINUTE_MS;
export const NPM_CONFIG_TIMEOUT_MS = MINUTE_MS;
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

/** An output handler that reports each installer chunk's phrase, when it has one. */
function reportInstallProgress(report: ProgressReport): (chunk: string) => void {
  return (chunk) => {
    const phrase = installProgressPhrase(chunk);
    if (phrase !== null) report(phrase);
  };
}

/** The package service's states (PackageKit's own names) and what the row says for each. */
export const PACKAGE_SERVICE_STATUS_PHRASES: Readonly<Record<string, string>> = {
  "waiting-for-auth": "Digite sua senha quando o sistema pedir...",
  "waiting-for-lock": "Esperando outro programa terminar de instalar...",
  query: "Procurando o pacote...",
  "dep-resolve": "Procurando o pacote...",
  download: "Baixando...",
  "download-packagelist": "Baixando...",
  "sig-check": "Conferindo o download...",
  install: "Instalando...",
  "test-commit": "Instalando...",
  commit: "Instalando...",
  "run-hook": "Instalando...",
  finished: "Instalado!",
};

/**
 * Follows the package service's lines ("Status: download", "Percentage: 40", …) and gives
 * the row's phrase for each, the percentage added while one is known.
 */
export function packageServiceProgress(): (line: string) => string | null {
  let phrase: string | null = null;
  let percent: number | null = null;
  const shown = () =>
    phrase === null ? null : percent === null ? phrase : `${phrase} ${percent}%`;
  return (line) => {
    const trimmed = line.trim();
    if (trimmed.startsWith("Resolving:")) {
      phrase = "Procurando o pacote...";
      percent = null;
      return shown();
    }
    const status = /^Status: (\S+)/.exec(trimmed)?.[1];
    if (status !== undefined) {
      const next = PACKAGE_SERVICE_STATUS_PHRASES[status];
      if (next === undefined || next === phrase) return null;
      phrase = next;
      percent = null;
      return shown();
    }
    const value = /^Percentage: (\d+)/.exec(trimmed)?.[1];
    if (value !== undefined && phrase !== null && phrase !== "Instalado!") {
      percent = Math.min(100, Number(value));
      return shown();
    }
    if (/^(?:Finished: success|Already installed:)/.test(trimmed)) {
      phrase = "Instalado!";
      percent = null;
      return shown();
    }
    return null;
  };
}

/** How the user installs a system tool by hand: the terminal command, when we know it. */
export interface ByHand {
  readonly packages: readonly string[];
  readonly command?: string;
}

/** A setup failure row: the creation classifier's row shape, the sentence made for the tool. */
export interface SetupFailureRule {
  readonly pattern: RulePattern;
  readonly message: (label: string, byHand?: ByHand) => string;
  readonly details: DetailsAmount;
  /** The row tells the user to install by hand: the failure carries the terminal command. */
  readonly byHand?: boolean;
}

/** The by-hand sentence's end: the command below, or the packages to ask the system for. */
function byHandSteps(label: string, byHand: ByHand | undefined): string {
  if (byHand?.command !== undefined)
    return `Para instalar o ${label}, abra o Terminal, rode o comando abaixo, digite sua senha e depois clique em “Verificar de novo”.`;
  const packages = byHand ? ` (pacotes: ${byHand.packages.join(", ")})` : "";
  return `Instale o ${label}${packages} pelo gerenciador de pacotes do seu sistema e depois clique em “Verificar de novo”.`;
}

const TIMED_OUT: SetupFailureRule = {
  pattern: "timedOut",
  message: (label) => `A instalação do ${label} demorou demais. Tente novamente.`,
  details: SETUP_DETAIL_LINES,
};

const NOT_INSTALLED: SetupFailureRule = {
  pattern: () => true,
  message: (label) => `Não foi possível instalar o ${label}. Tente novamente em instantes.`,
  details: SETUP_DETAIL_LINES,
};

export const WINGET_FAILURE_RULES: readonly SetupFailureRule[] = [
  {
    pattern: "spawnFailed",
    message: () =>
      "O instalador do Windows (winget) não está disponível neste computador. Atualize o “Instalador de Aplicativo” pela Microsoft Store e tente de novo.",
    details: "all",
  },
  TIMED_OUT,
  {
    pattern: /1602|cancel|0x800704c7/i,
    message: (label) =>
      `A instalação do ${label} foi cancelada. Clique em instalar de novo e, quando o Windows perguntar, clique em “Sim”.`,
    details: SETUP_DETAIL_LINES,
  },
  {
    pattern: /0x80072ee7|0x80072efd|network|internet|download/i,
    message: (label) =>
      `Não foi possível baixar o ${label}. Verifique sua internet e tente de novo.`,
    details: SETUP_DETAIL_LINES,
  },
  NOT_INSTALLED,
];

/**
 * The package service's failures, by PackageKit's error names as our host reports them
 * ("Error: not-authorized: …"). A cancelled password prompt is "not-authorized".
 */
export const PACKAGE_SERVICE_FAILURE_RULES: readonly SetupFailureRule[] = [
  {
    pattern: /Error: no-package-service\b/,
    message: (label, byHand) =>
      `Este computador não tem um serviço de instalação de programas. ${byHandSteps(label, byHand)}`,
    details: "all",
    byHand: true,
  },
  {
    // Another id, or none at all: a host that cannot reach the package service.
    pattern: "spawnFailed",
    message: (label, byHand) =>
      `Não foi possível usar o serviço de instalação do sistema. ${byHandSteps(label, byHand)}`,
    details: "all",
    byHand: true,
  },
  TIMED_OUT,
  {
    pattern: /Error: not-authorized\b/,
    message: (label) =>
      `A instalação do ${label} foi cancelada: o sistema pediu sua senha e ela não foi confirmada. Clique em instalar de novo e digite sua senha quando o sistema pedir.`,
    details: SETUP_DETAIL_LINES,
  },
  {
    pattern: /Error: (?:transaction-cancelled|cancelled)\b/,
    message: (label) => `A instalação do ${label} foi cancelada. Clique em instalar de novo.`,
    details: SETUP_DETAIL_LINES,
  },
  {
    pattern: /Error: package-not-found\b/,
    message: (label) =>
      `O ${label} não foi encontrado entre os pacotes deste sistema. Instale-o pelo site do programa e depois clique em “Verificar de novo”.`,
    details: SETUP_DETAIL_LINES,
  },
  {
    pattern:
      /Error: (?:no-network|package-download-failed|repo-not-available|cannot-fetch-sources|no-cache)\b/,
    message: (label) =>
      `Não foi possível baixar o ${label}. Verifique sua internet e tente de novo.`,
    details: SETUP_DETAIL_LINES,
  },
  {
    pattern: /Error: (?:cannot-get-lock|lock-required|failed-initialization)\b/,
    message: (label) =>
      `Outro programa está instalando ou atualizando pacotes agora. Espere ele terminar e clique em instalar o ${label} de novo.`,
    details: SETUP_DETAIL_LINES,
  },
  {
    pattern: () => true,
    message: (label) =>
      `O serviço de instalação do sistema não conseguiu instalar o ${label}. Tente novamente em instantes.`,
    details: SETUP_DETAIL_LINES,
  },
];

const NPM_NEEDS_NODE: SetupFailureRule = {
  pattern: "spawnFailed",
  message: (label) => `Para instalar o ${label}, o Node.js precisa estar instalado primeiro.`,
  details: "all",
};

const NPM_OFFLINE: SetupFailureRule = {
  // Offline, npm retries for about a minute and ends with one of these codes.
  // The Node.js codes (ENOTFOUND, ETIMEDOUT, ECONNRESET, EAI_AGAIN, ECONNREFUSED, …) are the
  // network table's; npm's own word for it is "network".
  pattern: (output) => /network/i.test(output) || OFFLINE_PATTERNS.node.test(output),
  message: (label) => `Não foi possível baixar o ${label}. Verifique sua internet e tente de novo.`,
  details: SETUP_DETAIL_LINES,
};

/** npm's refusals to write its folders ("npm error code EACCES"), on any system. */
export const NPM_PERMISSION_PATTERN = /\b(?:EPERM|EACCES|EBUSY)\b/i;

export const NPM_FAILURE_RULES: readonly SetupFailureRule[] = [
  NPM_NEEDS_NODE,
  TIMED_OUT,
  NPM_OFFLINE,
  {
    pattern: NPM_PERMISSION_PATTERN,
    message: (label) =>
      `O Windows bloqueou a instalação do ${label}. Feche outros programas e tente novamente.`,
    details: SETUP_DETAIL_LINES,
  },
  NOT_INSTALLED,
];

/** On Linux a refusal is about who owns the folder, not about programs holding files open. */
export const LINUX_NPM_FAILURE_RULES: readonly SetupFailureRule[] = [
  NPM_NEEDS_NODE,
  TIMED_OUT,
  NPM_OFFLINE,
  {
    pattern: NPM_PERMISSION_PATTERN,
    message: (label) =>
      `O sistema não deixou gravar o ${label} na pasta de programas do npm (falta de permissão). Tente novamente; se continuar, peça ajuda e envie os detalhes técnicos.`,
    details: SETUP_DETAIL_LINES,
  },
  NOT_INSTALLED,
];

function classifySetupFailure(
  rules: readonly SetupFailureRule[],
  result: ToolResult,
  label: string,
  byHand?: ByHand,
): SetupError {
  const output = combinedOutput(result);
  // Every table ends with a row that always holds.
  const rule = firstMatchingRule(rules, result, output) ?? rules[rules.length - 1];
  return new SetupError(
    rule.message(label, byHand),
    detailsOf(output, rule.details),
    rule.byHand ? byHand?.command : undefined,
  );
}

export function classifyWingetFailure(result: ToolResult, label: string): SetupError {
  return classifySetupFailure(WINGET_FAILURE_RULES, result, label);
}

export function classifyPackageServiceFailure(
  result: ToolResult,
  label: string,
  byHand?: ByHand,
): SetupError {
  return classifySetupFailure(PACKAGE_SERVICE_FAILURE_RULES, result, label, byHand);
}

export function classifyNpmFailure(
  result: ToolResult,
  label: string,
  os: OsName = "windows",
): SetupError {
  return classifySetupFailure(
    os === "linux" ? LINUX_NPM_FAILURE_RULES : NPM_FAILURE_RULES,
    result,
    label,
  );
}

/** Asks the host to reload PATH so that a program installed just now is found; never fails. */
export async function refreshPath(): Promise<void> {
  try {
    await hostCommands.refreshPath();
  } catch {
    // A PATH that stays old shows up in the check that follows the installation.
  }
}

async function installWithWinget(id: RequirementId, pkg: string, report: ProgressReport) {
  const label = REQUIREMENT_BY_ID[id].label;
  report("Iniciando instalação...");
  const result = await runTool(
    "winget",
    [
      "install",
      "--id",
      pkg,
      "-e",
      "--silent",
      "--accept-source-agreements",
      "--accept-package-agreements",
      "--disable-interactivity",
    ],
    null,
    {
      timeoutMs: WINGET_TIMEOUT_MS,
      onLine: reportInstallProgress(report),
    },
  );
  // winget exits with an error when the package is already there; that is what we want.
  if (!result.success && !ALREADY_INSTALLED_PATTERN.test(combinedOutput(result))) {
    throw classifyWingetFailure(result, label);
  }
}

/** The packages and the by-hand command for a system tool on this Linux distribution. */
export function systemPackagesFor(
  id: RequirementId,
  distribution: DistributionFamily | null,
): ByHand | null {
  const family = distribution === "fedora" ? "fedora" : "debian";
  const packages = SYSTEM_PACKAGES[family][id];
  if (packages === undefined) return null;
  // Other distributions mostly share Debian's names; their package manager is theirs to name.
  return distribution === "debian" || distribution === "fedora"
    ? { packages, command: SYSTEM_INSTALL_COMMANDS[family](packages) }
    : { packages };
}

async function installWithPackageService(
  id: RequirementId,
  distribution: DistributionFamily | null,
  report: ProgressReport,
) {
  const label = REQUIREMENT_BY_ID[id].label;
  const plan = systemPackagesFor(id, distribution)!;
  report("Iniciando instalação...");
  const progress = packageServiceProgress();
  const result = await runTool("packagekit", ["install", ...plan.packages], null, {
    timeoutMs: PACKAGE_SERVICE_TIMEOUT_MS,
    onLine: (chunk) => {
      for (const line of chunk.split("\n")) {
        const phrase = progress(line);
        if (phrase !== null) report(phrase);
      }
    },
  });
  if (!result.success) throw classifyPackageServiceFailure(result, label, plan);
}

async function npmInstall(pkg: string, report: ProgressReport): Promise<ToolResult> {
  return runTool("npm", ["install", "-g", pkg], null, {
    timeoutMs: NPM_TIMEOUT_MS,
    onLine: reportInstallProgress(report),
  });
}

/**
 * npm installs globally under its prefix, which on Linux belongs to the system when Node.js
 * came from the distribution. Refused there, npm is given the user's own prefix (once: npm
 * keeps it in the user's configuration) and the install is tried again; the system's folder
 * is never touched.
 */
async function installWithNpm(id: RequirementId, pkg: string, os: OsName, report: ProgressReport) {
  const label = REQUIREMENT_BY_ID[id].label;
  report("Baixando e instalando...");
  let result = await npmInstall(pkg, report);
  if (!result.success && os === "linux" && NPM_PERMISSION_PATTERN.test(combinedOutput(result))) {
    report("Preparando uma pasta de programas só sua...");
    let prefix: string;
    try {
      prefix = await hostCommands.useUserNpmPrefix();
    } catch (error) {
      throw new SetupError(
        `O sistema não deixou instalar o ${label} e não foi possível preparar uma pasta de programas só sua.`,
        [lastLines(combinedOutput(result), SETUP_DETAIL_LINES), errorText(error)].join("\n"),
      );
    }
    const configured = await runTool("npm", ["config", "set", "prefix", prefix], null, {
      timeoutMs: NPM_CONFIG_TIMEOUT_MS,
    });
    if (!configured.success) throw classifyNpmFailure(configured, label, os);
    report("Baixando e instalando...");
    result = await npmInstall(pkg, report);
  }
  if (!result.success) throw classifyNpmFailure(result, label, os);
}

/** Installs a tool and verifies that the computer now finds it; fails with a SetupError. */
export async function installTool(id: RequirementId, report: ProgressReport): Promise<void> {
  const label = REQUIREMENT_BY_ID[id].label;
  const { os, distribution } = await systemFacts();
  const wingetPackage = WINGET_PACKAGES[id];
  const npmPackage = NPM_PACKAGES[id];
  if (wingetPackage !== undefined && os === "windows") {
    await installWithWinget(id, wingetPackage, report);
  } else if (wingetPackage !== undefined) {
    await installWithPackageService(id, distribution, report);
  } else if (npmPackage !== undefined) {
    await installWithNpm(id, npmPackage, os, report);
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

export const GITHUB_LOGIN_FAILURE_RULES: readonly SetupFailureRule[] = [
  {
    pattern: "timedOut",
    message: () => "O tempo para confirmar no GitHub acabou. Clique em conectar de novo.",
    details: SETUP_DETAIL_LINES,
  },
  { pattern: ghWasOffline, message: () => GITHUB_OFFLINE_MESSAGE, details: SETUP_DETAIL_LINES },
  {
    pattern: /denied/i,
    message: () =>
      "A conexão foi recusada na página do GitHub. Clique em conectar e escolha “Authorize”.",
    details: SETUP_DETAIL_LINES,
  },
  {
    pattern: /expired/i,
    message: () => "O código expirou. Clique em conectar de novo.",
    details: SETUP_DETAIL_LINES,
  },
  {
    pattern: () => true,
    message: () => "Não foi possível conectar a conta do GitHub. Tente novamente.",
    details: SETUP_DETAIL_LINES,
  },
];

/**
 * Runs a gh command that asks the user through GitHub's device page (the login, or widening
 * it): shows the one-time code and the page, which the app opens itself (once, through the
 * opener's allow-list; the address is ours, never gh's), presses Enter when gh waits for it,
 * and reports `doneMessage` when gh says the browser step is over. Resolves with gh's result.
 */
export async function runGitHubDeviceFlow(
  args: string[],
  report: PromptReport,
  doneMessage: string,
): Promise<ToolResult> {
  let child: ChildHandle | null = null;
  let code: string | undefined;
  let copied = false;
  let done = false;
  let pageOpened: Promise<boolean> | null = null;

  const showCode = (opened: boolean) => {
    if (code === undefined || done) return;
    const message = !opened
      ? GITHUB_PAGE_NOT_OPENED
      : copied
        ? GITHUB_PAGE_OPENED_CODE_COPIED
        : GITHUB_PAGE_OPENED;
    report({ message, code, url: GITHUB_DEVICE_PAGE });
  };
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
        done = true;
        report(code === undefined ? { message: doneMessage } : { message: doneMessage, code });
      }
    },
  });
  done = true;
  return result;
}

/** GitHub's device login, done by `gh` in the browser, which the app opens itself. */
export async function loginGitHub(report: PromptReport): Promise<void> {
  report({ message: "Abrindo o GitHub no navegador..." });
  const args = GH_COMMANDS.login(await ghAuthFlags("login"));
  const result = await runGitHubDeviceFlow(args, report, CONNECTED_MESSAGE);
  if (!result.success) throw classifySetupFailure(GITHUB_LOGIN_FAILURE_RULES, result, "");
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

const VERCEL_LOGIN_TIMED_OUT = () =>
  "O tempo para confirmar na Vercel acabou. Clique em conectar de novo.";

export const VERCEL_LOGIN_FAILURE_RULES: readonly SetupFailureRule[] = [
  {
    pattern: "spawnFailed",
    message: () => "Instale a Vercel antes de conectar a conta.",
    details: "all",
  },
  { pattern: "timedOut", message: VERCEL_LOGIN_TIMED_OUT, details: SETUP_DETAIL_LINES },
  { pattern: /timed out/i, message: VERCEL_LOGIN_TIMED_OUT, details: SETUP_DETAIL_LINES },
  { pattern: vercelWasOffline, message: () => VERCEL_OFFLINE_MESSAGE, details: SETUP_DETAIL_LINES },
  {
    pattern: /denied|rejected/i,
    message: () => "A conexão foi recusada na página da Vercel. Clique em conectar e confirme.",
    details: SETUP_DETAIL_LINES,
  },
  {
    pattern: () => true,
    message: () => "Não foi possível conectar a conta da Vercel. Tente novamente.",
    details: SETUP_DETAIL_LINES,
  },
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
  if (!result.success) throw classifySetupFailure(VERCEL_LOGIN_FAILURE_RULES, result, "");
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
