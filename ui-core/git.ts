// The git work that creation and publishing share: which branch GitHub serves, keeping
// the local branch on it, keeping keys out of commits, and committing and pushing.
import { classifyGhFailure, combinedOutput, lastLines } from "./classify";
import { CreationError } from "./creation-error";
import { errorText } from "./errors";
import { fileService, pathService } from "./host";
import { runTool, type ToolResult } from "./runner";
import { GH_COMMANDS } from "./tool-commands";

const MINUTE_MS = 60000;
export const GIT_TIMEOUTS = {
  quick: 30000,
  commit: MINUTE_MS,
  fetch: 2 * MINUTE_MS,
  push: 5 * MINUTE_MS,
} as const;

export const git = (args: string[], folder: string, timeoutMs: number = GIT_TIMEOUTS.quick) =>
  runTool("git", args, folder, { timeoutMs });

export const SAVE_FAILURE = "Não foi possível salvar as alterações.";
export const PUSH_FAILURE = "Não foi possível enviar as alterações para o GitHub.";
export const REMOTE_AHEAD_MESSAGE =
  "O GitHub tem alterações que não estão neste computador. Peça ao Claude Code para sincronizar o projeto e tente de novo.";
export const ENV_RULE_ADDED =
  "Adicionei .env*.local ao .gitignore: as chaves do projeto não vão para o GitHub.";

export function gitFailure(step: number, message: string, result: ToolResult): CreationError {
  return new CreationError(step, message, { details: lastLines(combinedOutput(result), 12) });
}

/** The branch GitHub serves as the repository's default, or null while the repository is empty. */
export async function remoteDefaultBranch(folder: string): Promise<string | null> {
  const listed = await git(["ls-remote", "--symref", "origin", "HEAD"], folder, GIT_TIMEOUTS.fetch);
  if (!listed.success) return null;
  return /^ref: refs\/heads\/(\S+)\s+HEAD$/m.exec(listed.stdout)?.[1] ?? null;
}

async function hasCommit(folder: string): Promise<boolean> {
  return (await git(["rev-parse", "--verify", "--quiet", "HEAD"], folder)).success;
}

/**
 * Brings what GitHub has into a clone made before the template's files arrived. A clone of an
 * empty repository has an unborn branch named by git's own default (often `master`): it is
 * started on GitHub's default branch instead, so the user's work never lands on a second branch.
 * Best effort: whatever fails here, the caller looks for the files again.
 */
export async function syncFromRemote(folder: string): Promise<void> {
  const branch = await remoteDefaultBranch(folder);
  if (branch === null) return;
  const fetched = await git(["fetch", "--quiet", "origin"], folder, GIT_TIMEOUTS.fetch);
  if (!fetched.success) return;
  if (await hasCommit(folder)) {
    await git(["merge", "--ff-only", "--quiet", `origin/${branch}`], folder);
  } else {
    await git(["checkout", "--quiet", "-B", branch, "--track", `origin/${branch}`], folder);
  }
}

/**
 * Makes the local branch GitHub's default branch, tracking it, when it tracks nothing (an older
 * recovery left a local `master`). Never touches a branch that already tracks one of GitHub's.
 * Returns the tracked branch, or null when GitHub has no branch yet.
 */
export async function trackDefaultBranch(folder: string): Promise<string | null> {
  const upstream = await git(
    ["rev-parse", "--abbrev-ref", "--symbolic-full-name", "@{upstream}"],
    folder,
  );
  if (upstream.success) return upstream.stdout.trim().replace(/^origin\//, "");
  const branch = await remoteDefaultBranch(folder);
  if (branch === null) return null;
  const current = await git(["symbolic-ref", "--quiet", "--short", "HEAD"], folder);
  if (current.success && current.stdout.trim() !== branch) {
    await git(["branch", "-m", branch], folder);
  }
  await git(["fetch", "--quiet", "origin"], folder, GIT_TIMEOUTS.fetch);
  const tracked = await git(["branch", "--quiet", `--set-upstream-to=origin/${branch}`], folder);
  return tracked.success ? branch : null;
}

// Every local key file of a Next.js app, and the Vercel CLI's link folder: never committed.
const KEPT_LOCAL = [
  { probe: ".env.local", rule: ".env*.local" },
  { probe: ".vercel/project.json", rule: ".vercel" },
] as const;

/**
 * Adds the ignore rules that keep the project's keys and its Vercel link out of git, when the
 * ignore file lost them. Reports the keys' rule when it had to add it.
 */
export async function ensureLocalFilesIgnored(
  folder: string,
  step: number,
  report: (step: number, text: string) => void,
): Promise<void> {
  const missing: string[] = [];
  for (const { probe, rule } of KEPT_LOCAL) {
    // Exit 0: ignored; 1: not ignored; anything else: git could not tell.
    const check = await git(["check-ignore", "-q", "--", probe], folder);
    if (check.code === 0) continue;
    if (check.code !== 1) {
      throw gitFailure(step, "Não foi possível conferir o .gitignore do projeto.", check);
    }
    missing.push(rule);
  }
  if (missing.length === 0) return;
  const path = await pathService.join(folder, ".gitignore");
  try {
    const current = (await fileService.exists(path)) ? await fileService.readTextFile(path) : "";
    const separator = current === "" || current.endsWith("\n") ? "" : "\n";
    await fileService.writeTextFile(path, `${current}${separator}${missing.join("\n")}\n`);
  } catch (error) {
    throw new CreationError(step, "Não foi possível proteger as chaves do projeto no .gitignore.", {
      details: errorText(error),
    });
  }
  if (missing.includes(".env*.local")) report(step, ENV_RULE_ADDED);
}

/** Commits as the GitHub account when this computer has no git identity. */
async function ensureIdentity(folder: string, step: number): Promise<void> {
  const email = await git(["config", "user.email"], folder);
  if (email.success && email.stdout.trim() !== "") return;
  const user = await runTool("gh", GH_COMMANDS.currentUser(), null, {
    timeoutMs: GIT_TIMEOUTS.quick,
  });
  let login: unknown;
  try {
    login = user.success ? (JSON.parse(user.stdout) as { login?: unknown }).login : undefined;
  } catch {
    login = undefined;
  }
  if (typeof login !== "string" || !/^[A-Za-z0-9-]+$/.test(login)) {
    throw classifyGhFailure(step, user, "Não foi possível descobrir o nome da conta do GitHub.");
  }
  for (const [key, value] of [
    ["user.name", login],
    ["user.email", `${login}@users.noreply.github.com`],
  ]) {
    const set = await git(["config", key, value], folder);
    if (!set.success) throw gitFailure(step, SAVE_FAILURE, set);
  }
}

/** Whether the working tree has changes that git would commit (ignored files aside). */
export async function hasChanges(folder: string): Promise<boolean | null> {
  const status = await git(["status", "--porcelain"], folder);
  return status.success ? status.stdout.trim() !== "" : null;
}

/** Commits every change of the working tree (ignored files stay out) with `message`. */
export async function commitAll(folder: string, message: string, step: number): Promise<void> {
  await ensureIdentity(folder, step);
  const add = await git(["add", "--all"], folder);
  if (!add.success) throw gitFailure(step, SAVE_FAILURE, add);
  const commit = await git(["commit", "--quiet", "-m", message], folder, GIT_TIMEOUTS.commit);
  if (!commit.success) throw gitFailure(step, SAVE_FAILURE, commit);
}

/**
 * Sends the local commits to the branch the folder tracks on GitHub (GitHub's default branch,
 * taken on when nothing is tracked). Never forces and never merges: when GitHub has commits this
 * folder lacks, the user's assistant syncs with care. `pushing` is reported only when a push runs.
 */
export async function pushToGitHub(
  folder: string,
  step: number,
  report: (step: number, text: string) => void,
  pushing: string,
): Promise<void> {
  const fetch = await git(["fetch", "--quiet", "origin"], folder, GIT_TIMEOUTS.fetch);
  if (!fetch.success) {
    throw classifyGhFailure(step, fetch, "Não foi possível falar com o repositório no GitHub.");
  }
  const branch = await trackDefaultBranch(folder);
  let push: string[];
  if (branch === null) {
    // GitHub has no branch at all yet: this one becomes its first.
    push = ["push", "--quiet", "--set-upstream", "origin", "HEAD"];
  } else {
    const counts = await git(["rev-list", "--left-right", "--count", "HEAD...@{upstream}"], folder);
    const [ahead = 0, behind = 0] = counts.success
      ? counts.stdout.trim().split(/\s+/).map(Number)
      : [1, 0];
    if (behind > 0) throw new CreationError(step, REMOTE_AHEAD_MESSAGE);
    if (ahead === 0) return;
    push = ["push", "--quiet", "origin", `HEAD:refs/heads/${branch}`];
  }
  report(step, pushing);
  const pushed = await git(push, folder, GIT_TIMEOUTS.push);
  if (!pushed.success) throw classifyGhFailure(step, pushed, PUSH_FAILURE);
}

/** The meta keys a deployment carries: the commit it was made from, and that commit's subject. */
export const VERSION_META = { sha: "velartoCommit", message: "velartoMessage" } as const;
const META_MESSAGE_LIMIT = 200;

/**
 * A commit subject as a deployment's meta carries it, on every platform alike so that the list
 * of versions reads the same everywhere. On Windows the Vercel CLI is a `.cmd` launcher, and cmd
 * expands `%` even inside quotes, so the host refuses it: "10%" becomes "10 por cento". Control
 * characters (line breaks among them) become spaces. Whatever else the subject holds travels
 * quoted. Bounded to 200 characters.
 */
export function metaMessage(subject: string): string {
  const plain = subject
    .replace(/[\u0000-\u001f\u007f]/g, " ")
    .replace(/%(?=[\p{L}\p{N}])/gu, "% ")
    .replace(/\s*%/g, " por cento")
    .replace(/\s+/g, " ")
    .trim();
  return Array.from(plain).slice(0, META_MESSAGE_LIMIT).join("").trimEnd();
}

/**
 * `KEY=VALUE` pairs naming the commit checked out, for `vercel deploy --meta`, so that the list
 * of versions can say what each deployment was made from. Empty when git cannot tell.
 */
export async function versionMeta(folder: string): Promise<string[]> {
  const head = await git(["log", "-1", "--format=%H%n%s"], folder);
  if (!head.success) return [];
  const [sha = "", subject = ""] = head.stdout.split("\n");
  if (!/^[0-9a-f]{40}$/.test(sha.trim())) return [];
  const message = metaMessage(subject);
  return [
    `${VERSION_META.sha}=${sha.trim()}`,
    ...(message !== "" ? [`${VERSION_META.message}=${message}`] : []),
  ];
}
