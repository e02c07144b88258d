// What must hold before publishing or going back touches anything others see: each check
// is one small function that answers with the sentence that stops the operation, or null.
// The checks only read (the fetch aside, which changes nothing the user sees); a failed one
// leaves the folder, GitHub and the site exactly as they were.
import { classifyGhFailure } from "./classify";
import { CreationError } from "./creation-error";
import { git, GIT_TIMEOUTS, REMOTE_AHEAD_MESSAGE, remoteDefaultBranch } from "./git";
import { fileService, pathService } from "./host";

/** GitHub refuses a push holding a file above this size. */
export const GITHUB_FILE_LIMIT_BYTES = 100 * 1024 * 1024;

export const NOT_A_REPOSITORY =
  "A pasta do app não foi encontrada ou não é um projeto do Git. Confira se ela foi movida ou apagada.";
export const DETACHED_HEAD =
  "A pasta do app está parada numa versão do histórico, fora da linha principal. Peça ao Claude Code para voltar para a branch principal e tente de novo.";
export const UNKNOWN_COMMIT =
  "Não sei de qual versão dos arquivos essa publicação foi feita, então não consigo voltar para ela.";
export const MISSING_COMMIT =
  "Os arquivos dessa versão não estão mais no GitHub, então não consigo voltar para ela.";

export function otherBranchMessage(current: string, main: string): string {
  return `A pasta do app está na linha de trabalho “${current}”, não na principal (“${main}”). Peça ao Claude Code para voltar para “${main}” e tente de novo.`;
}

export function otherTrackedMessage(branch: string, tracked: string): string {
  return `A linha de trabalho “${branch}” desta pasta acompanha “${tracked}”, não a linha principal do GitHub. Peça ao Claude Code para fazer “${branch}” acompanhar “origin/${branch}” e tente de novo.`;
}

export function largeFileMessage(file: string, bytes: number): string {
  const size = Math.round(bytes / (1024 * 1024));
  return `O arquivo “${file}” tem ${size} MB, mais do que o GitHub aceita (100 MB). Tire-o da pasta do app ou peça ao Claude Code para colocá-lo no .gitignore, e tente de novo.`;
}

// Git's own markers of work it stopped in the middle of; the first found names the case.
const IN_PROGRESS = [
  { kind: "ref", probe: "MERGE_HEAD", what: "uma junção de alterações (merge)" },
  { kind: "dir", probe: "rebase-merge", what: "um rebase" },
  { kind: "dir", probe: "rebase-apply", what: "um rebase" },
  { kind: "ref", probe: "CHERRY_PICK_HEAD", what: "uma cópia de alterações (cherry-pick)" },
  { kind: "ref", probe: "REVERT_HEAD", what: "uma reversão (revert)" },
] as const;

export function inProgressMessage(what: string): string {
  return `O Git está no meio de ${what} nesta pasta. Peça ao Claude Code para terminar ou desfazer isso e tente de novo.`;
}

export interface CheckContext {
  readonly folder: string;
  /** The step a failure is reported under. */
  readonly step: number;
  /** The commit the folder must be able to go back to, when going back. */
  readonly target?: { readonly commit: string | null };
}

/** A failed check's answer. */
export type Check = (context: CheckContext) => Promise<CreationError | null>;

const stop = (context: CheckContext, message: string, details?: string) =>
  new CreationError(context.step, message, details ? { details } : {});

const isRepository: Check = async (context) => {
  const status = await git(["status", "--porcelain"], context.folder);
  return status.success ? null : stop(context, NOT_A_REPOSITORY, context.folder);
};

const nothingInProgress: Check = async (context) => {
  for (const marker of IN_PROGRESS) {
    if (marker.kind === "ref") {
      const found = await git(["rev-parse", "-q", "--verify", marker.probe], context.folder);
      if (found.success) return stop(context, inProgressMessage(marker.what));
    } else {
      const where = await git(["rev-parse", "--git-path", marker.probe], context.folder);
      if (!where.success) continue;
      const path = await pathService.resolve(context.folder, where.stdout.trim());
      if (await fileService.exists(path)) return stop(context, inProgressMessage(marker.what));
    }
  }
  return null;
};

/**
 * On the branch GitHub shows as the repository's own (its default), tracking GitHub's branch
 * of that name when it tracks one: a side branch, with or without a branch of its own on
 * GitHub, is never pushed over GitHub's main nor deployed.
 */
const onMainBranch: Check = async (context) => {
  const current = await git(["symbolic-ref", "--quiet", "--short", "HEAD"], context.folder);
  if (!current.success) return stop(context, DETACHED_HEAD);
  const upstream = await git(
    ["rev-parse", "--abbrev-ref", "--symbolic-full-name", "@{upstream}"],
    context.folder,
  );
  const tracked = upstream.success ? upstream.stdout.trim() : null;
  // GitHub's word first; offline, the branch tracked says what it was when last fetched.
  const main =
    (await remoteDefaultBranch(context.folder)) ??
    (tracked?.startsWith("origin/") ? tracked.slice("origin/".length) : null);
  // An empty repository has no branch to be on yet.
  if (main === null) return null;
  const branch = current.stdout.trim();
  if (branch !== main) return stop(context, otherBranchMessage(branch, main));
  if (tracked !== null && tracked !== `origin/${main}`) {
    return stop(context, otherTrackedMessage(branch, tracked));
  }
  return null;
};

/** Fetches GitHub's branch; GitHub must hold nothing this folder lacks. */
const gitHubNotAhead: Check = async (context) => {
  const fetched = await git(["fetch", "--quiet", "origin"], context.folder, GIT_TIMEOUTS.fetch);
  if (!fetched.success) {
    return classifyGhFailure(
      context.step,
      fetched,
      "Não foi possível falar com o repositório no GitHub.",
    );
  }
  const counts = await git(["rev-list", "--count", "HEAD..@{upstream}"], context.folder);
  // No branch tracked yet: nothing on GitHub can be ahead of it.
  if (!counts.success) return null;
  return Number.parseInt(counts.stdout.trim(), 10) > 0 ? stop(context, REMOTE_AHEAD_MESSAGE) : null;
};

/** Paths that a commit of everything would take in: changed and new files, ignored ones aside. */
async function pathsToCommit(folder: string): Promise<string[]> {
  const listed = await git(
    ["ls-files", "-z", "--modified", "--others", "--exclude-standard"],
    folder,
  );
  return listed.success ? listed.stdout.split("\0").filter((path) => path !== "") : [];
}

async function sizeOf(folder: string, file: string): Promise<number | null> {
  const parts = file.split("/");
  const name = parts.pop() ?? "";
  const directory = await pathService.join(folder, ...parts);
  try {
    const entry = (await fileService.readDir(directory)).find((item) => item.name === name);
    return entry?.isFile && typeof entry.size === "number" ? entry.size : null;
  } catch {
    return null;
  }
}

/** Nothing about to be committed, and nothing committed but not yet on GitHub, is too big. */
const noFileTooBig: Check = async (context) => {
  for (const file of await pathsToCommit(context.folder)) {
    const bytes = await sizeOf(context.folder, file);
    if (bytes !== null && bytes > GITHUB_FILE_LIMIT_BYTES) {
      return stop(context, largeFileMessage(file, bytes));
    }
  }
  const committed = await git(["ls-tree", "-r", "-l", "-z", "HEAD"], context.folder);
  if (!committed.success) return null;
  for (const entry of committed.stdout.split("\0")) {
    const match = /^\d+ blob [0-9a-f]+\s+(\d+)\t(.*)$/s.exec(entry);
    if (match && Number(match[1]) > GITHUB_FILE_LIMIT_BYTES) {
      return stop(context, largeFileMessage(match[2] ?? "", Number(match[1])));
    }
  }
  return null;
};

/** The version's commit is named and this folder has it (after the fetch above). */
const targetPresent: Check = async (context) => {
  const commit = context.target?.commit ?? null;
  if (commit === null) return stop(context, UNKNOWN_COMMIT);
  const known = await git(["cat-file", "-e", `${commit}^{commit}`], context.folder);
  return known.success ? null : stop(context, MISSING_COMMIT);
};

/** What publishing checks before it commits, pushes or deploys; in this order. */
export const PUBLISH_CHECKS: readonly Check[] = [
  isRepository,
  nothingInProgress,
  onMainBranch,
  noFileTooBig,
  gitHubNotAhead,
];

/** What going back checks before it saves, restores, pushes or rolls back; in this order. */
export const GO_BACK_CHECKS: readonly Check[] = [...PUBLISH_CHECKS, targetPresent];

/** Runs `checks` in order; throws the first failure's CreationError. */
export async function ensureAll(checks: readonly Check[], context: CheckContext): Promise<void> {
  for (const check of checks) {
    const failure = await check(context);
    if (failure) throw failure;
  }
}
