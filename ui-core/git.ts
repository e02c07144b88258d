// The git work that creation and publishing share: which branch GitHub serves, keeping
// the local branch on it, keeping keys out of commits, and committing and pushing.
import { classifyGhFailure, combinedOutput, lastLines } from "./classify";
import { CreationError } from "./creation-error";
import { errorText } from "./errors";
import { fileService, pathService } from "./host";
import { LEGACY_FOLDER } from "./legacy";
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

// Every local key file of a Next.js app, the Vercel CLI's link folder, the installed packages
// and the old app's reference files: never committed. `always: false` rules are needed only
// once the folder they name exists.
const KEPT_LOCAL = [
  { probe: ".env.local", rule: ".env*.local", always: true },
  { probe: ".vercel/project.json", rule: ".vercel", always: true },
  { probe: "node_modules/.package-lock.json", rule: "node_modules/", always: true },
  { probe: `${LEGACY_FOLDER}/index.html`, rule: `${LEGACY_FOLDER}/`, always: false },
] as const;

/**
 * Adds the ignore rules that keep the project's keys, its Vercel link, its packages and its
 * reference files out of git, when the ignore file lost them. Every commit the app makes runs
 * this first. Reports the keys' rule when it had to add it.
 */
export async function ensureLocalFilesIgnored(
  folder: string,
  step: number,
  report: (step: number, text: string) => void,
): Promise<void> {
  const missing: string[] = [];
  for (const { probe, rule, always } of KEPT_LOCAL) {
    if (!always && !(await fileService.exists(await pathService.join(folder, LEGACY_FOLDER)))) {
      continue;
    }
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

// A file git would carry to GitHub (and, through the commit, to Vercel) that holds the app's
// keys or its Vercel link: a Next.js local env file anywhere, or anything under a .vercel/.
const LOCAL_SECRET = /(?:^|\/)(?:\.env[^/]*\.local|\.vercel\/.+)$/;

/** The files git tracks that must never be in a commit: key files and Vercel links. */
export async function trackedLocalSecrets(folder: string): Promise<string[]> {
  const listed = await git(["ls-files", "-z"], folder);
  if (!listed.success) return [];
  return listed.stdout.split("\0").filter((file) => file !== "" && LOCAL_SECRET.test(file));
}

/** Said once such files were taken out of git: they were on GitHub before, so keys there are known. */
export function secretsUntrackedNotice(files: readonly string[]): string {
  const named = files.map((file) => `“${file}”`).join(", ");
  return files.length === 1
    ? `Tirei ${named} do Git: ele continua nesta pasta, mas não vai mais para o GitHub nem para a Vercel. Como ele já tinha ido para o GitHub, troque as chaves que estavam nele no serviço onde você as criou.`
    : `Tirei ${named} do Git: eles continuam nesta pasta, mas não vão mais para o GitHub nem para a Vercel. Como eles já tinham ido para o GitHub, troque as chaves que estavam neles no serviço onde você as criou.`;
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

/**
 * Commits every change of the working tree with `message`, once the ignore rules that keep
 * keys, links, packages and reference files out are in place. A key file or link that git
 * tracks (committed once, by hand or by an assistant) leaves git in this commit and stays on
 * disk; resolves with those files.
 */
export async function commitAll(
  folder: string,
  message: string,
  step: number,
  report: (step: number, text: string) => void = () => {},
): Promise<string[]> {
  await ensureLocalFilesIgnored(folder, step, report);
  await ensureIdentity(folder, step);
  const secrets = await trackedLocalSecrets(folder);
  if (secrets.length > 0) {
    const literal = secrets.map((file) => `:(literal)${file}`);
    const removed = await git(["rm", "--cached", "--quiet", "-r", "--", ...literal], folder);
    if (!removed.success) throw gitFailure(step, SAVE_FAILURE, removed);
  }
  const add = await git(["add", "--all"], folder);
  if (!add.success) throw gitFailure(step, SAVE_FAILURE, add);
  const commit = await git(["commit", "--quiet", "-m", message], folder, GIT_TIMEOUTS.commit);
  if (!commit.success) throw gitFailure(step, SAVE_FAILURE, commit);
  return secrets;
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

import { VERSION_META } from "./vercel-output";
export { VERSION_META };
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

// ---- Restoring an earlier commit's files --------------------------------------------------

/** Files whose version of today stays when the folder goes back: the rules of what git and Vercel leave out. */
export const KEPT_ON_RESTORE = [".gitignore", ".vercelignore"] as const;

/** A file of git's own folder, for the app's scratch files (never in the working tree). */
async function gitPath(folder: string, name: string): Promise<string> {
  const where = await git(["rev-parse", "--git-path", name], folder);
  if (!where.success) throw gitFailure(1, "Não foi possível ler o histórico do Git.", where);
  return pathService.resolve(folder, where.stdout.trim());
}

/** The paths of `commit` that today's ignore rules leave out; the folder keeps its own copies. */
async function ignoredPathsOf(folder: string, commit: string, step: number): Promise<string[]> {
  const index = { GIT_INDEX_FILE: await gitPath(folder, "velarto-restore-index") };
  const read = await runTool("git", ["read-tree", commit], folder, {
    timeoutMs: GIT_TIMEOUTS.quick,
    env: index,
  });
  if (!read.success) throw gitFailure(step, RESTORE_FAILURE, read);
  const listed = await runTool(
    "git",
    ["ls-files", "-z", "--cached", "--ignored", "--exclude-standard"],
    folder,
    { timeoutMs: GIT_TIMEOUTS.quick, env: index },
  );
  if (!listed.success) throw gitFailure(step, RESTORE_FAILURE, listed);
  return listed.stdout.split("\0").filter((path) => path !== "");
}

/** Whether today's tsconfig.json keeps the reference files out of the type check. */
async function tsconfigExcludesReference(folder: string): Promise<boolean> {
  const path = await pathService.join(folder, "tsconfig.json");
  try {
    return (
      (await fileService.exists(path)) &&
      (await fileService.readTextFile(path)).includes(LEGACY_FOLDER)
    );
  } catch {
    return false;
  }
}

/**
 * The files git tracks today that today's rules ignore (committed before the rule): the folder
 * keeps them, since a version without them would take them out and only history would hold them.
 */
async function ignoredTrackedToday(folder: string, step: number): Promise<string[]> {
  const listed = await git(
    ["ls-files", "-z", "--cached", "--ignored", "--exclude-standard"],
    folder,
  );
  if (!listed.success) throw gitFailure(step, RESTORE_FAILURE, listed);
  return listed.stdout.split("\0").filter((path) => path !== "");
}

/** What of the folder stays as it is today when it goes back to `commit`. */
async function keptOnRestore(folder: string, commit: string, step: number): Promise<string[]> {
  const kept = [
    ...KEPT_ON_RESTORE,
    ...((await tsconfigExcludesReference(folder)) ? ["tsconfig.json"] : []),
    ...(await ignoredPathsOf(folder, commit, step)),
    ...(await ignoredTrackedToday(folder, step)),
  ];
  return [...new Set(kept)];
}

export const RESTORE_FAILURE = "Não foi possível restaurar os arquivos da versão.";

/** The pathspec of everything but `kept`, as lines for `--pathspec-from-file`. */
function everythingBut(kept: readonly string[]): string {
  return [".", ...kept.map((path) => `:(exclude,literal)${path}`)].join("\n") + "\n";
}

/**
 * Makes the working tree and the index hold the files of `commit`, except the ignore rules, the
 * reference exclusion of tsconfig.json and whatever today's rules ignore: those stay as they are,
 * so nothing ignored today is brought back, committed or overwritten. Nothing is committed here.
 */
export async function restoreFilesOf(folder: string, commit: string, step: number): Promise<void> {
  const kept = await keptOnRestore(folder, commit, step);
  if (kept.some((path) => /[\r\n]/.test(path))) {
    throw new CreationError(step, RESTORE_FAILURE, {
      details: "Um arquivo da versão tem uma quebra de linha no nome.",
    });
  }
  const pathspec = await gitPath(folder, "velarto-restore-paths");
  await fileService.writeTextFile(pathspec, everythingBut(kept));
  const restored = await git(
    ["restore", `--source=${commit}`, "--staged", "--worktree", `--pathspec-from-file=${pathspec}`],
    folder,
  );
  if (!restored.success) throw gitFailure(step, RESTORE_FAILURE, restored);
}

/**
 * The files that going back to `commit` changes or takes out of the folder (they stay in the
 * history): new files never published first, then the changed ones; today's kept files aside.
 */
export async function filesChangedByRestore(folder: string, commit: string): Promise<string[]> {
  const kept = new Set(await keptOnRestore(folder, commit, 1));
  const untracked = await git(["ls-files", "-z", "--others", "--exclude-standard"], folder);
  const changed = await git(["diff", "--name-only", "-z", "--no-renames", commit], folder);
  const names = [untracked, changed].flatMap((listed) =>
    listed.success ? listed.stdout.split("\0").filter((path) => path !== "") : [],
  );
  return [...new Set(names)].filter((path) => !kept.has(path));
}
