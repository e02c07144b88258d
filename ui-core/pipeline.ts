// Creating an app from one name: preflight, server registration, GitHub repository,
// .env.local, Vercel link, variables and deployment, then the record, the optional
// import and Claude Code. Each finished step leaves a checkpoint so a retry of the
// same name picks up where the last run stopped.
import { registerProject, type ApiError } from "./api";
import {
  classifyCloneFailure,
  classifyGhFailure,
  classifyVercelFailure,
  combinedOutput,
  lastLines,
  repositoryMissingMessage,
  teamUnreachableMessage,
  type NamedTeam,
} from "./classify";
import { PROJECTS_FOLDER_NAME } from "./constants";
import { CreationError } from "./creation-error";
import { errorText } from "./errors";
import { gitHubStatusUnverifiable } from "./github-status";
import { fileService, hostCommands, pathService } from "./host";
import { importLegacyFiles, MIGRATION_PROMPT, summarizeImport } from "./legacy";
import { GITHUB_OFFLINE_MESSAGE } from "./network";
import { repositoryFacts, repositoryOfFolder, type RepositoryFacts } from "./github-repos";
import { stepFailure } from "./operation-error";
import { openClaudeCode, runTool, type ToolResult } from "./runner";
import {
  commitAll,
  ensureLocalFilesIgnored,
  hasChanges,
  pushToGitHub,
  syncFromRemote,
  trackDefaultBranch,
  versionMeta,
} from "./git";
import { gitHubHasRepository, nameTaken, vercelNameState } from "./name-check";
import { GH_COMMANDS, VERCEL_COMMANDS } from "./tool-commands";
import {
  deployToProduction,
  disconnectGit,
  findProject,
  LINK_FAILURE,
  linkedProject,
  linkedProjectId,
  linkFolder,
  type ProgressReporter,
} from "./vercel";
import { creationTeam, loadVercelAccount } from "./vercel-teams";
import { writeProjectEnv } from "./env-file";
import {
  addProject,
  clearPending,
  loadPending,
  loadProjects,
  loadSettings,
  normalizeBaseUrl,
  savePending,
  TEMPLATE_REPO_PATTERN,
  type AppSettings,
  type PendingCreation,
  type ProjectRecord,
} from "./store";

/** The five steps the user sees, numbered from 1. */
export const CREATION_STEPS = [
  "Registrando projeto no servidor...",
  "Baixando estrutura do template...",
  "Configurando banco de dados e credenciais...",
  "Conectando com a Vercel e gerando link...",
  "Pronto! Abrindo Claude Code...",
] as const;

export const PROJECT_NAME_PATTERN = /^[a-z0-9]+(?:-[a-z0-9]+)*$/;
export const PROJECT_NAME_MAX_LENGTH = 48;

const MINUTE_MS = 60000;

/** Time-out of every tool run of a creation. */
export const CREATION_TIMEOUTS = {
  authStatus: 30000,
  gitProtocol: 30000,
  setupGit: 30000,
  gitVersion: 30000,
  vercelWhoami: MINUTE_MS,
  repoCreate: 5 * MINUTE_MS,
  repoView: 30000,
  repoClone: 5 * MINUTE_MS,
} as const;

export const TEMPLATE_WAIT_ATTEMPTS = 6;
export const TEMPLATE_WAIT_MS = 3000;

export interface CreationResult {
  project: ProjectRecord;
  /** Problems after the app was stored, in the order they arose. */
  warnings: string[];
  /** The import's summary sentence, or null when nothing was imported. */
  imported: string | null;
}

export interface CreationOptions {
  /** Files and folders of an older app to copy into the project; may be empty. */
  legacySources: readonly string[];
  /** Pause between checks for the template's files (tests pass an instant one). */
  wait?: (ms: number) => Promise<void>;
  /** The Vercel team chosen for the app (its id); the personal team when absent or not offered. */
  vercelTeamId?: string | null;
}

export type { ProgressReporter };

// ---- Names -------------------------------------------------------------------------------

/** Turns typed text into a candidate name; a trailing hyphen stays so typing can go on. */
export function projectSlug(text: string): string {
  return text
    .normalize("NFD")
    .replace(/[\u0300-\u036f]/g, "")
    .toLowerCase()
    .replace(/[^a-z0-9-]+/g, "-")
    .replace(/-{2,}/g, "-")
    .replace(/^-/, "")
    .slice(0, PROJECT_NAME_MAX_LENGTH);
}

/** The first rule the name breaks, or null when it is acceptable. */
export function validateProjectName(name: string, existingNames: readonly string[]): string | null {
  if (name.length < 3) return "Use pelo menos 3 caracteres.";
  if (!PROJECT_NAME_PATTERN.test(name)) {
    return "Use apenas letras minúsculas, números e hífens (sem hífen no fim).";
  }
  if (existingNames.includes(name)) return "Já existe um aplicativo com esse nome.";
  return null;
}

/** The folder that holds every project: VelartoProjects inside Documents. */
export async function projectsRoot(): Promise<string> {
  return pathService.join(await pathService.documentDir(), PROJECTS_FOLDER_NAME);
}

/** The folder of the project `name`. */
export async function projectFolder(name: string): Promise<string> {
  return pathService.join(await projectsRoot(), name);
}

// ---- The run -----------------------------------------------------------------------------

const delay = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

function isApiError(value: unknown): value is ApiError {
  return value instanceof Error && value.name === "ApiError";
}

interface Run {
  readonly name: string;
  readonly root: string;
  readonly folder: string;
  readonly report: ProgressReporter;
  readonly wait: (ms: number) => Promise<void>;
  pending: PendingCreation;
  /** The Vercel team every command of this creation names, known after the preflight. */
  team: NamedTeam;
}

/** Merges finished work into the pending record and stores it at once. */
function checkpoint(run: Run, fields: Omit<PendingCreation, "name">): void {
  run.pending = { ...run.pending, ...fields, name: run.name };
  savePending(run.pending);
}

/** Forgets a checkpoint whose work was lost with the project folder. */
function forget(run: Run, field: keyof Omit<PendingCreation, "name">): void {
  if (run.pending[field] === undefined) return;
  const { [field]: _lost, ...kept } = run.pending;
  run.pending = { ...kept, name: run.name };
  savePending(run.pending);
}

/**
 * The GitHub account, git and the Vercel account, as every creation and publication checks
 * them (reported as step 1). Fails with a CreationError of step 1.
 */
export async function verifyToolsAndAccounts(report: ProgressReporter): Promise<void> {
  report(1, "Verificando conta do GitHub...");
  const auth = await runTool("gh", GH_COMMANDS.authStatus(), null, {
    timeoutMs: CREATION_TIMEOUTS.authStatus,
  });
  if (!auth.success) {
    const output = combinedOutput(auth);
    // Offline the stored account reads as invalid; the user must not be sent to reconnect it.
    if (!auth.timedOut && !auth.spawnFailed && (await gitHubStatusUnverifiable(output))) {
      throw new CreationError(1, GITHUB_OFFLINE_MESSAGE, { details: lastLines(output, 12) });
    }
    throw classifyGhFailure(1, auth, "Não foi possível verificar a conta do GitHub.");
  }
  // Git must reach GitHub over HTTPS with the CLI's credentials; both are best effort.
  await runTool("gh", GH_COMMANDS.gitProtocol(), null, {
    timeoutMs: CREATION_TIMEOUTS.gitProtocol,
  });
  await runTool("gh", GH_COMMANDS.setupGit(), null, {
    timeoutMs: CREATION_TIMEOUTS.setupGit,
  });

  const git = await runTool("git", ["--version"], null, {
    timeoutMs: CREATION_TIMEOUTS.gitVersion,
  });
  if (!git.success) {
    throw new CreationError(1, "O Git não está instalado.", {
      action: { kind: "setup", id: "git" },
      details: combinedOutput(git),
    });
  }

  report(1, "Verificando conta da Vercel...");
  const whoami = await runTool("vercel", VERCEL_COMMANDS.whoami(), null, {
    timeoutMs: CREATION_TIMEOUTS.vercelWhoami,
  });
  if (!whoami.success) {
    throw classifyVercelFailure(1, whoami, "Não foi possível verificar a conta da Vercel.");
  }
}

/**
 * The team the project is made in: the one chosen, or the personal one. Once this creation
 * has started making its project, it stays in the team it started in (for a creation begun
 * by an earlier release, the team of the folder's link).
 */
async function chooseTeam(run: Run, wanted: string | null): Promise<void> {
  run.report(1, "Verificando os times da sua conta da Vercel...");
  const account = await loadVercelAccount(1);
  const started =
    run.pending.vercelLinkStarted !== undefined || run.pending.vercelProjectId !== undefined;
  let bound = started ? run.pending.vercelTeamId : undefined;
  if (started && bound === undefined && (await fileService.exists(run.folder))) {
    bound = (await linkedProject(run.folder))?.orgId;
  }
  if (bound === undefined) {
    const team = creationTeam(account, wanted);
    run.team = { id: team.id, name: team.name, personal: team.personal };
    return;
  }
  const team = account.teams.find((known) => known.id === bound);
  if (!team) {
    const name = bound === run.pending.vercelTeamId ? (run.pending.vercelTeamName ?? null) : null;
    throw new CreationError(1, teamUnreachableMessage({ id: bound, name }), {
      action: { kind: "reconnect", id: "vercel-auth" },
    });
  }
  run.team = { id: team.id, name: team.name, personal: team.personal };
}

async function preflight(run: Run, wantedTeam: string | null): Promise<AppSettings> {
  const problems: string[] = [];
  const settings = await loadSettings((message) => problems.push(message));
  run.report(1, "Verificando configurações...");

  const nameProblem = validateProjectName(
    run.name,
    loadProjects().map((project) => project.name),
  );
  if (nameProblem) throw new CreationError(1, nameProblem);
  if (settings.adminToken === "") {
    // When the credential store could not be read, say so in the details.
    throw new CreationError(1, "Falta a chave de acesso do Velarto.", {
      action: { kind: "settings" },
      ...(problems.length > 0 ? { details: problems.join("\n") } : {}),
    });
  }
  if (!TEMPLATE_REPO_PATTERN.test(settings.templateRepo)) {
    throw new CreationError(1, "O modelo de aplicativo configurado é inválido.", {
      action: { kind: "settings" },
    });
  }

  await verifyToolsAndAccounts(run.report);
  await chooseTeam(run, wantedTeam);

  if (!run.pending.repoCreated && (await fileService.exists(run.folder))) {
    throw new CreationError(
      1,
      "Já existe um aplicativo com esse nome neste computador. Escolha outro nome.",
    );
  }
  await checkNameIsFree(run);
  return settings;
}

/**
 * Before anything is made: the name must be free on GitHub and on Vercel, or be taken there
 * by what this creation made itself (as its checkpoints record).
 */
async function checkNameIsFree(run: Run): Promise<void> {
  if (!run.pending.repoCreateStarted && !run.pending.repoCreated) {
    run.report(1, "Verificando se o nome está livre no GitHub...");
    if (await gitHubHasRepository(run.name, 1)) throw nameTaken(1, run.name, "github");
  }
  // Once deployed, nothing remains to be done on Vercel.
  if (!run.pending.vercelUrl) {
    run.report(1, "Verificando se o nome está livre na Vercel...");
    await checkVercelProject(run, 1);
  }
}

/**
 * Stops when the Vercel project of the name is not this creation's own; records the id of
 * one it made but had not recorded, and forgets a recorded one that is gone.
 */
async function checkVercelProject(run: Run, step: number): Promise<void> {
  const found = await findProject(run.name, run.team, step);
  const linkedId =
    run.pending.vercelLinked && (await fileService.exists(run.folder))
      ? await linkedProjectId(run.folder)
      : null;
  switch (vercelNameState(found, run.pending, linkedId)) {
    case "taken":
      throw nameTaken(step, run.name, "vercel", run.team);
    case "ours":
      if (found && run.pending.vercelProjectId === undefined) {
        checkpoint(run, { vercelProjectId: found.id });
      }
      return;
    case "free":
      // The project this creation made was removed: its link and variables went with it.
      for (const field of [
        "vercelProjectId",
        "vercelLinkStarted",
        "vercelLinked",
        "vercelEnvSet",
      ] as const) {
        forget(run, field);
      }
      return;
  }
}

/**
 * Links the folder to the project of the name, made here when missing. The name is checked
 * again just before (time has passed since the first check), the start is recorded so a stop
 * inside the CLI can be recognised later, and the linked project must be the expected one.
 */
async function linkOwnProject(run: Run): Promise<void> {
  await checkVercelProject(run, 4);
  const expected = run.pending.vercelProjectId;
  if (expected === undefined) {
    checkpoint(run, {
      vercelLinkStarted: new Date().toISOString(),
      vercelTeamId: run.team.id,
      ...(run.team.name !== null && { vercelTeamName: run.team.name }),
    });
  }
  const linked = await linkFolder(run.folder, run.name, run.team, 4);
  if (linked === null) {
    throw new CreationError(4, LINK_FAILURE, {
      details: "A Vercel não gravou .vercel/project.json na pasta do app.",
    });
  }
  const link = await linkedProject(run.folder);
  if (link?.orgId !== run.team.id) {
    throw new CreationError(4, LINK_FAILURE, {
      details: `A Vercel vinculou a pasta a um projeto de outro time (${link?.orgId ?? "?"}), não de ${run.team.id}.`,
    });
  }
  if (expected !== undefined && linked !== expected) {
    throw nameTaken(4, run.name, "vercel", run.team);
  }
  if (expected === undefined) checkpoint(run, { vercelProjectId: linked });
  await disconnectGit(run.folder, run.team, 4);
}

async function register(run: Run, base: string, accessKey: string): Promise<void> {
  run.report(1, "Registrando projeto no servidor...");
  let registered: { id: string; apiKey: string };
  try {
    registered = await registerProject(base, accessKey, run.name);
  } catch (error) {
    if (!isApiError(error)) throw error;
    const status = error.status;
    const fixable = status === 401 || status === 403 || status === 404;
    throw new CreationError(1, error.message, fixable ? { action: { kind: "settings" } } : {});
  }
  checkpoint(run, { apiKey: registered.apiKey, remoteId: registered.id });
}

async function ensureRepository(run: Run, templateRepo: string): Promise<void> {
  await fileService.mkdir(run.root, true);

  // A stop between starting `gh repo create` and its record leaves a repository made after
  // the name was found free: it is this creation's own.
  if (!run.pending.repoCreated && run.pending.repoCreateStarted) {
    if (await gitHubHasRepository(run.name, 2)) checkpoint(run, { repoCreated: true });
  }

  if (!run.pending.repoCreated) {
    const fallback = "Não foi possível criar o repositório no GitHub.";
    checkpoint(run, { repoCreateStarted: true });
    run.report(2, `Criando repositório privado a partir de ${templateRepo}...`);
    const created = await runTool("gh", GH_COMMANDS.repoCreate(run.name, templateRepo), run.root, {
      timeoutMs: CREATION_TIMEOUTS.repoCreate,
    });
    if (!created.success) {
      if (/name already exists/i.test(combinedOutput(created))) {
        // Someone else's since the check: a later run must not take it for this creation's.
        forget(run, "repoCreateStarted");
        throw classifyGhFailure(2, created, fallback);
      }
      // A slow creation may still have made the repository; if GitHub knows it, go on.
      const view = await runTool("gh", GH_COMMANDS.repoView(run.name), null, {
        timeoutMs: CREATION_TIMEOUTS.repoView,
      });
      if (!view.success) throw classifyGhFailure(2, created, fallback);
    }
    checkpoint(run, { repoCreated: true });
  }

  if (!(await fileService.exists(run.folder))) {
    // The Vercel link lives in the folder's .vercel/, not in the repository: link again.
    forget(run, "vercelLinked");
    run.report(2, "Clonando repositório para o computador...");
    const cloned = await runTool("gh", GH_COMMANDS.repoClone(run.name, run.folder), run.root, {
      timeoutMs: CREATION_TIMEOUTS.repoClone,
    });
    if (!cloned.success) throw classifyCloneFailure(2, cloned, run.name);
  }

  await waitForTemplateFiles(run);
  // Whichever way the files arrived, the user's work goes to GitHub's default branch.
  await trackDefaultBranch(run.folder);
}

/** GitHub fills a repository made from a template shortly after creating it, so the first clone may be empty. */
async function waitForTemplateFiles(run: Run): Promise<void> {
  const manifest = await pathService.join(run.folder, "package.json");
  for (let attempt = 1; attempt <= TEMPLATE_WAIT_ATTEMPTS; attempt++) {
    if (await fileService.exists(manifest)) return;
    run.report(
      2,
      `Aguardando o GitHub copiar o template (tentativa ${attempt}/${TEMPLATE_WAIT_ATTEMPTS})...`,
    );
    await run.wait(TEMPLATE_WAIT_MS);
    await syncFromRemote(run.folder);
  }
  if (await fileService.exists(manifest)) return;
  throw new CreationError(
    2,
    "O repositório foi clonado, mas veio vazio (sem package.json). Confira se o template tem conteúdo na branch padrão.",
  );
}

export const foreignRepository = (name: string, found: string) =>
  `A pasta “${name}” em Documentos/VelartoProjects envia para o repositório “${found}” do GitHub, que não é o que esta criação fez. Nada foi alterado; escolha outro nome ou tire essa pasta de lá.`;

/**
 * The repository the folder sends to, known by GitHub's id from here on: on the first look it
 * must be the app's name made from the template (what `gh repo create` just made), afterwards
 * the very repository recorded then. Fails with a CreationError of step 2.
 */
async function identifyRepository(run: Run, templateRepo: string): Promise<void> {
  const origin = await repositoryOfFolder(run.folder);
  if (origin === null) throw new CreationError(2, foreignRepository(run.name, "?"));
  let facts: RepositoryFacts | null;
  try {
    facts = await repositoryFacts({ fullName: origin });
  } catch (failure) {
    throw stepFailure(failure, 2, "Não foi possível consultar o repositório no GitHub.");
  }
  if (facts === null) throw new CreationError(2, repositoryMissingMessage(run.name));
  if (run.pending.githubRepoId !== undefined) {
    if (facts.id !== run.pending.githubRepoId) {
      throw new CreationError(2, foreignRepository(run.name, facts.fullName));
    }
    return;
  }
  const repoName = facts.fullName.split("/")[1]?.toLowerCase();
  if (repoName !== run.name || facts.template?.toLowerCase() !== templateRepo.toLowerCase()) {
    throw new CreationError(2, foreignRepository(run.name, facts.fullName));
  }
  checkpoint(run, { githubRepoId: facts.id, githubRepo: facts.fullName });
}

const ENV_FILE_FAILURE = "Não foi possível salvar as configurações do aplicativo no computador.";

async function writeEnvFile(run: Run, apiAddress: string, projectKey: string): Promise<void> {
  run.report(3, "Gravando .env.local com as credenciais do projeto...");
  try {
    await writeProjectEnv(run.folder, apiAddress, projectKey);
    checkpoint(run, { envWritten: true });
  } catch (error) {
    throw new CreationError(3, ENV_FILE_FAILURE, { details: errorText(error) });
  }
}

/** Sets one production variable; the value reaches the CLI on its standard input only. */
async function setVercelEnv(
  folder: string,
  team: NamedTeam,
  name: string,
  value: string,
): Promise<void> {
  try {
    await hostCommands.vercelEnvAdd(folder, name, value, "production", team.id);
  } catch (error) {
    const failed: ToolResult = {
      success: false,
      stdout: "",
      stderr: errorText(error),
      code: 1,
      timedOut: false,
      spawnFailed: false,
    };
    throw classifyVercelFailure(4, failed, `Falha ao definir ${name} na Vercel.`, team);
  }
}

export const LINK_EDITS_COMMIT = "Configuração da Vercel";

/**
 * The Vercel CLI edits the ignore file when it links; that edit is committed and pushed here, so
 * a new app starts with nothing to publish and its first publication holds only the user's work.
 */
async function saveLinkEdits(folder: string, report: ProgressReporter): Promise<void> {
  await ensureLocalFilesIgnored(folder, 4, report);
  if (await hasChanges(folder)) await commitAll(folder, LINK_EDITS_COMMIT, 4);
  await pushToGitHub(folder, 4, report, "Enviando a configuração para o GitHub...");
}

// Names whose creation runs now. Two runs of one name would share its checkpoints, its folder
// and its Vercel project, so a second one is refused until the first ends.
const creationsRunning = new Set<string>();

export function alreadyCreatingMessage(name: string): string {
  return `“${name}” já está sendo criado. Aguarde essa criação terminar.`;
}

/**
 * Creates `name` (already a valid slug) from scratch or from its checkpoints. Rejects with a
 * CreationError, or with a platform/storage failure that the caller words as unexpected. A
 * second call for a name whose creation runs is refused at once, without touching anything.
 */
export async function createProject(
  name: string,
  onProgress: ProgressReporter,
  options: CreationOptions,
): Promise<CreationResult> {
  if (creationsRunning.has(name)) throw new CreationError(1, alreadyCreatingMessage(name));
  creationsRunning.add(name);
  try {
    return await runCreation(name, onProgress, options);
  } finally {
    creationsRunning.delete(name);
  }
}

async function runCreation(
  name: string,
  onProgress: ProgressReporter,
  options: CreationOptions,
): Promise<CreationResult> {
  const root = await projectsRoot();
  const folder = await pathService.join(root, name);
  const run: Run = {
    name,
    root,
    folder,
    report: onProgress,
    wait: options.wait ?? delay,
    pending: loadPending(name),
    team: { id: "", name: null },
  };

  const settings = await preflight(run, options.vercelTeamId ?? null);
  const base = normalizeBaseUrl(settings.apiUrl);
  const apiAddress = `${base}/api/v1`;

  if (!run.pending.apiKey || !run.pending.remoteId) {
    await register(run, base, settings.adminToken);
  }

  // A project folder removed since the last run is cloned again rather than left missing.
  if (run.pending.repoReady && (await fileService.exists(folder))) {
    run.report(2, "Repositório já criado — reaproveitando.");
  } else {
    await ensureRepository(run, settings.templateRepo);
    checkpoint(run, { repoReady: true });
  }
  await identifyRepository(run, settings.templateRepo);

  const projectKey = run.pending.apiKey ?? "";
  await writeEnvFile(run, apiAddress, projectKey);

  if (!run.pending.vercelLinked) {
    run.report(4, "Vinculando projeto à Vercel...");
    await linkOwnProject(run);
    checkpoint(run, { vercelLinked: true });
  }

  if (!run.pending.vercelEnvSet) {
    run.report(4, "Configurando NEXT_PUBLIC_API_URL na Vercel...");
    await setVercelEnv(folder, run.team, "NEXT_PUBLIC_API_URL", apiAddress);
    run.report(4, "Configurando NEXT_PUBLIC_PROJECT_KEY na Vercel...");
    await setVercelEnv(folder, run.team, "NEXT_PUBLIC_PROJECT_KEY", projectKey);
    checkpoint(run, { vercelEnvSet: true });
  }

  if (!run.pending.vercelUrl) {
    await saveLinkEdits(folder, run.report);
    const deployed = await deployToProduction(
      folder,
      name,
      run.team,
      4,
      run.report,
      await versionMeta(folder),
    );
    checkpoint(run, { vercelUrl: deployed.address });
  }

  // The commit the deployment was made from, so "Publicar alterações" knows what is live.
  const head = await runTool("git", ["rev-parse", "HEAD"], folder, {
    timeoutMs: CREATION_TIMEOUTS.gitVersion,
  });
  const createdAt = new Date().toISOString();
  const project: ProjectRecord = {
    id: run.pending.remoteId ?? "",
    name,
    vercelUrl: run.pending.vercelUrl ?? "",
    localPath: folder,
    apiKey: projectKey,
    createdAt,
    ...(run.pending.vercelProjectId !== undefined && {
      vercelProjectId: run.pending.vercelProjectId,
    }),
    vercelTeamId: run.team.id,
    ...(run.team.name !== null && { vercelTeamName: run.team.name }),
    ...(run.pending.githubRepoId !== undefined && {
      githubRepoId: run.pending.githubRepoId,
      githubRepo: run.pending.githubRepo,
    }),
    ...(head.success && head.stdout.trim() !== ""
      ? { publishedAt: createdAt, publishedCommit: head.stdout.trim() }
      : {}),
  };
  addProject(project);
  clearPending(name);

  // The app exists from here on: later problems are warnings, never failures.
  const warnings: string[] = [];
  let imported: string | null = null;
  if (options.legacySources.length > 0) {
    run.report(5, "Copiando os arquivos do app antigo...");
    try {
      imported = summarizeImport(await importLegacyFiles(folder, options.legacySources));
    } catch (error) {
      warnings.push(
        `Projeto criado, mas não consegui copiar os arquivos do app antigo: ${errorText(error)} Use “Importar arquivos de referência” no card do app para tentar de novo.`,
      );
    }
  }

  run.report(5, "Abrindo Claude Code no terminal...");
  try {
    await openClaudeCode(folder, imported !== null ? MIGRATION_PROMPT : undefined);
  } catch (error) {
    warnings.push(`Projeto criado, mas não foi possível abrir o Claude Code: ${errorText(error)}`);
  }

  return { project, warnings, imported };
}
