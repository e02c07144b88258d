// Putting the changes made in an app's folder live: commit them, push them to the
// app's GitHub repository, and deploy the folder to production. Git's own state is
// the checkpoint: a retry finds the commit made and the push done, and goes on.
import { classifyGhFailure, classifyVercelFailure, combinedOutput, lastLines } from "./classify";
import { CreationError } from "./creation-error";
import { errorText } from "./errors";
import { fileService, pathService } from "./host";
import { deployToProduction, verifyToolsAndAccounts, type ProgressReporter } from "./pipeline";
import { runTool, type ToolResult } from "./runner";
import { updateProject, type ProjectRecord } from "./store";
import { GH_COMMANDS, VERCEL_COMMANDS } from "./tool-commands";

/** The four steps the user sees, numbered from 1. */
export const PUBLISH_STEPS = [
  "Verificando contas e ferramentas...",
  "Salvando as alterações...",
  "Enviando para o GitHub...",
  "Publicando em produção...",
] as const;

export const NOTHING_TO_PUBLISH = "Nada novo para publicar.";
export const REMOTE_AHEAD_MESSAGE =
  "O GitHub tem alterações que não estão neste computador. Peça ao Claude Code para sincronizar o projeto e tente de novo.";
export const ENV_RULE_ADDED =
  "Adicionei .env*.local ao .gitignore: as chaves do projeto não vão para o GitHub.";

const MINUTE_MS = 60000;
export const PUBLISH_TIMEOUTS = {
  quickGit: 30000,
  commit: MINUTE_MS,
  fetch: 2 * MINUTE_MS,
  push: 5 * MINUTE_MS,
  vercelLink: 3 * MINUTE_MS,
} as const;

// Every local key file of a Next.js app; the ignore rule the template ships with.
const ENV_FILE = ".env.local";
const ENV_RULE = ".env*.local";

export type PublishOutcome =
  | { readonly kind: "published"; readonly project: ProjectRecord }
  | { readonly kind: "nothing-new" };

/** What a card shows: live as it is, changes waiting, or not known (no git, no folder). */
export type PublicationState =
  | { readonly kind: "published"; readonly at: string }
  | { readonly kind: "unpublished" }
  | { readonly kind: "unknown" };

const git = (args: string[], folder: string, timeoutMs: number = PUBLISH_TIMEOUTS.quickGit) =>
  runTool("git", args, folder, { timeoutMs });

interface LocalState {
  /** Uncommitted changes (ignored files aside). */
  readonly dirty: boolean;
  readonly head: string | null;
  /** Commits not on the remote branch; null when the branch has no remote branch. */
  readonly ahead: number | null;
}

/** What git knows without the network. Null when the folder is not a git working tree. */
async function localState(folder: string): Promise<LocalState | null> {
  const status = await git(["status", "--porcelain"], folder);
  if (!status.success) return null;
  const head = await git(["rev-parse", "HEAD"], folder);
  const ahead = await git(["rev-list", "--count", "@{upstream}..HEAD"], folder);
  return {
    dirty: status.stdout.trim() !== "",
    head: head.success ? head.stdout.trim() : null,
    ahead: ahead.success ? Number.parseInt(ahead.stdout.trim(), 10) : null,
  };
}

function upToDate(project: ProjectRecord, local: LocalState): boolean {
  return (
    !local.dirty &&
    local.ahead === 0 &&
    local.head !== null &&
    project.publishedCommit === local.head
  );
}

/** Whether the card's app is live as its folder stands; never fails, needs no network. */
export async function publicationState(project: ProjectRecord): Promise<PublicationState> {
  try {
    const local = await localState(project.localPath);
    if (local === null) return { kind: "unknown" };
    if (!upToDate(project, local)) return { kind: "unpublished" };
    return { kind: "published", at: project.publishedAt ?? project.createdAt };
  } catch {
    return { kind: "unknown" };
  }
}

// A few folders at a time, so that a long list never has git running for every card at once.
const STATE_CHECKS_AT_ONCE = 2;
let checksRunning = 0;
const checksWaiting: (() => void)[] = [];

/** `publicationState`, queued behind the other cards' checks. */
export async function queuedPublicationState(project: ProjectRecord): Promise<PublicationState> {
  if (checksRunning >= STATE_CHECKS_AT_ONCE) {
    await new Promise<void>((resolve) => checksWaiting.push(resolve));
  }
  checksRunning += 1;
  try {
    return await publicationState(project);
  } finally {
    checksRunning -= 1;
    checksWaiting.shift()?.();
  }
}

/** "Atualização pelo Velarto Hub em 14/12/2026 às 10:30". */
export function commitMessage(now: Date): string {
  const date = new Intl.DateTimeFormat("pt-BR", { dateStyle: "short" }).format(now);
  const time = new Intl.DateTimeFormat("pt-BR", { timeStyle: "short" }).format(now);
  return `Atualização pelo Velarto Hub em ${date} às ${time}`;
}

function gitFailure(step: number, message: string, result: ToolResult): CreationError {
  return new CreationError(step, message, { details: lastLines(combinedOutput(result), 12) });
}

/** A project whose ignore file lost the rule must still never commit its keys. */
async function ensureKeysIgnored(folder: string, report: ProgressReporter): Promise<void> {
  // Exit 0: ignored; 1: not ignored; anything else: git could not tell.
  const check = await git(["check-ignore", "-q", "--", ENV_FILE], folder);
  if (check.code === 0) return;
  if (check.code !== 1) {
    throw gitFailure(2, "Não foi possível conferir o .gitignore do projeto.", check);
  }
  const path = await pathService.join(folder, ".gitignore");
  try {
    const current = (await fileService.exists(path)) ? await fileService.readTextFile(path) : "";
    const separator = current === "" || current.endsWith("\n") ? "" : "\n";
    await fileService.writeTextFile(path, `${current}${separator}${ENV_RULE}\n`);
  } catch (error) {
    throw new CreationError(2, "Não foi possível proteger as chaves do projeto no .gitignore.", {
      details: errorText(error),
    });
  }
  report(2, ENV_RULE_ADDED);
}

/** Commits as the GitHub account when this computer has no git identity. */
async function ensureIdentity(folder: string): Promise<void> {
  const email = await git(["config", "user.email"], folder);
  if (email.success && email.stdout.trim() !== "") return;
  const user = await runTool("gh", GH_COMMANDS.currentUser(), null, {
    timeoutMs: PUBLISH_TIMEOUTS.quickGit,
  });
  let login: unknown;
  try {
    login = user.success ? (JSON.parse(user.stdout) as { login?: unknown }).login : undefined;
  } catch {
    login = undefined;
  }
  if (typeof login !== "string" || !/^[A-Za-z0-9-]+$/.test(login)) {
    throw classifyGhFailure(2, user, "Não foi possível descobrir o nome da conta do GitHub.");
  }
  for (const [key, value] of [
    ["user.name", login],
    ["user.email", `${login}@users.noreply.github.com`],
  ]) {
    const set = await git(["config", key, value], folder);
    if (!set.success) throw gitFailure(2, "Não foi possível salvar as alterações.", set);
  }
}

async function commitChanges(folder: string, report: ProgressReporter): Promise<void> {
  report(2, PUBLISH_STEPS[1]);
  await ensureKeysIgnored(folder, report);
  await ensureIdentity(folder);
  const add = await git(["add", "--all"], folder);
  if (!add.success) throw gitFailure(2, "Não foi possível salvar as alterações.", add);
  const commit = await git(
    ["commit", "--quiet", "-m", commitMessage(new Date())],
    folder,
    PUBLISH_TIMEOUTS.commit,
  );
  if (!commit.success) throw gitFailure(2, "Não foi possível salvar as alterações.", commit);
}

async function pushChanges(folder: string, report: ProgressReporter): Promise<void> {
  report(3, "Conferindo o GitHub...");
  const fetch = await git(["fetch", "--quiet", "origin"], folder, PUBLISH_TIMEOUTS.fetch);
  if (!fetch.success) {
    throw classifyGhFailure(3, fetch, "Não foi possível falar com o repositório no GitHub.");
  }
  const counts = await git(["rev-list", "--left-right", "--count", "HEAD...@{upstream}"], folder);
  let push: string[] | null = ["push", "--quiet", "origin", "HEAD"];
  if (counts.success) {
    const [ahead = 0, behind = 0] = counts.stdout.trim().split(/\s+/).map(Number);
    // Never force and never merge for the user: their assistant can sync with care.
    if (behind > 0) throw new CreationError(3, REMOTE_AHEAD_MESSAGE);
    if (ahead === 0) push = null;
  } else {
    // A branch with no remote branch yet gets one.
    push = ["push", "--quiet", "--set-upstream", "origin", "HEAD"];
  }
  if (push === null) return;
  report(3, PUBLISH_STEPS[2]);
  const pushed = await git(push, folder, PUBLISH_TIMEOUTS.push);
  if (!pushed.success) {
    throw classifyGhFailure(3, pushed, "Não foi possível enviar as alterações para o GitHub.");
  }
}

async function ensureLinked(project: ProjectRecord, report: ProgressReporter): Promise<void> {
  const link = await pathService.join(project.localPath, ".vercel", "project.json");
  if (await fileService.exists(link)) return;
  report(4, "Vinculando projeto à Vercel...");
  const linked = await runTool("vercel", VERCEL_COMMANDS.link(project.name), project.localPath, {
    timeoutMs: PUBLISH_TIMEOUTS.vercelLink,
  });
  if (!linked.success) {
    throw classifyVercelFailure(4, linked, "Não foi possível vincular o projeto à Vercel.");
  }
}

/**
 * Publishes what changed in the project's folder. Resolves with the stored record, or with
 * "nothing-new" (having run nothing that needs the network) when the app is live as it is.
 * Rejects with a CreationError whose step is one of PUBLISH_STEPS.
 */
export async function publishChanges(
  project: ProjectRecord,
  onProgress: ProgressReporter,
): Promise<PublishOutcome> {
  const folder = project.localPath;
  const before = await localState(folder);
  if (before === null) {
    throw new CreationError(
      1,
      "A pasta do app não foi encontrada ou não é um projeto do Git. Confira se ela foi movida ou apagada.",
      { details: folder },
    );
  }
  if (upToDate(project, before)) return { kind: "nothing-new" };

  onProgress(1, PUBLISH_STEPS[0]);
  await verifyToolsAndAccounts(onProgress);
  if (before.dirty) await commitChanges(folder, onProgress);
  await pushChanges(folder, onProgress);
  await ensureLinked(project, onProgress);
  const address = await deployToProduction(folder, project.name, 4, onProgress);

  const head = await git(["rev-parse", "HEAD"], folder);
  const published: ProjectRecord = {
    ...project,
    vercelUrl: address,
    publishedAt: new Date().toISOString(),
    ...(head.success ? { publishedCommit: head.stdout.trim() } : {}),
  };
  updateProject(published);
  return { kind: "published", project: published };
}
