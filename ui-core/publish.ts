// Putting the changes made in an app's folder live: commit them, push them to the
// app's GitHub repository, and deploy the folder to production. Git's own state is
// the checkpoint: a retry finds the commit made and the push done, and goes on.
import { CreationError } from "./creation-error";
import {
  commitAll,
  git,
  hasChanges,
  pushToGitHub,
  secretsUntrackedNotice,
  trackedLocalSecrets,
  versionMeta,
} from "./git";
import { fileService, pathService } from "./host";
import { limiter } from "./limiter";
import { ensureAll, NOT_A_REPOSITORY, PUBLISH_CHECKS } from "./preconditions";
import { verifyToolsAndAccounts, type ProgressReporter } from "./pipeline";
import { updateProject, type ProjectRecord } from "./store";
import type { NamedTeam } from "./classify";
import { deployToProduction, ensureServing, linkedProjectId, linkProject } from "./vercel";
import {
  appScope,
  checkOwnLink,
  checkOwnProject,
  checkOwnRepository,
  ownProjectGone,
  proveOlderRecord,
} from "./app-identity";

export { ENV_RULE_ADDED, REMOTE_AHEAD_MESSAGE } from "./git";

/** The four steps the user sees, numbered from 1. */
export const PUBLISH_STEPS = [
  "Verificando contas e ferramentas...",
  "Salvando as alterações...",
  "Enviando para o GitHub...",
  "Publicando em produção...",
] as const;

export const NOTHING_TO_PUBLISH = "Nada novo para publicar.";

export { ownProjectGone } from "./app-identity";
export const GOING_BACK_UNFINISHED =
  "A volta para uma versão anterior ficou pela metade. Conclua-a em “Versões” antes de publicar.";

export type PublishOutcome =
  | {
      readonly kind: "published";
      readonly project: ProjectRecord;
      /** What the user should know about this publication (keys taken out of git). */
      readonly notices: readonly string[];
    }
  | { readonly kind: "nothing-new" };

/** What a card shows: live as it is, changes waiting, or not known (no git, no folder). */
export type PublicationState =
  | { readonly kind: "published"; readonly at: string }
  | { readonly kind: "unpublished" }
  | { readonly kind: "unknown" };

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

/**
 * Makes the record say what is true after a publication cut short (the app closed while Vercel
 * built it): when production serves a version made from the folder's own commit, and the folder
 * holds nothing more (clean, nothing GitHub lacks), the app is published as it stands. Returns
 * the stored record, or null when it already said so or cannot tell. Needs no network.
 */
export async function settlePublication(
  project: ProjectRecord,
  live: { readonly commit: string | null; readonly createdAt: number } | null,
): Promise<ProjectRecord | null> {
  if (!live?.commit || project.goingBack) return null;
  try {
    const local = await localState(project.localPath);
    if (local === null || local.dirty || local.ahead !== 0 || local.head === null) return null;
    if (local.head !== live.commit || project.publishedCommit === local.head) return null;
    const settled: ProjectRecord = {
      ...project,
      publishedCommit: local.head,
      publishedAt: new Date(live.createdAt).toISOString(),
    };
    updateProject(settled);
    return settled;
  } catch {
    return null;
  }
}

// A few folders at a time, so that a long list never has git running for every card at once.
const stateChecks = limiter(2);

/** `publicationState`, queued behind the other cards' checks. */
export function queuedPublicationState(project: ProjectRecord): Promise<PublicationState> {
  return stateChecks(() => publicationState(project));
}

/** "Atualização pelo Velarto Hub em 14/12/2026 às 10:30". */
export function commitMessage(now: Date): string {
  const date = new Intl.DateTimeFormat("pt-BR", { dateStyle: "short" }).format(now);
  const time = new Intl.DateTimeFormat("pt-BR", { timeStyle: "short" }).format(now);
  return `Atualização pelo Velarto Hub em ${date} às ${time}`;
}

async function commitChanges(folder: string, report: ProgressReporter): Promise<string[]> {
  report(2, PUBLISH_STEPS[1]);
  return commitAll(folder, commitMessage(new Date()), 2, report);
}

/**
 * Links the folder again, in the app's team, when its link is gone; says whether it had to.
 * An app that recorded its project is linked to that very project by its id (already found
 * in its team), whatever it is called now; an older one, by its name.
 */
async function ensureLinked(
  project: ProjectRecord,
  team: NamedTeam,
  report: ProgressReporter,
): Promise<boolean> {
  const link = await pathService.join(project.localPath, ".vercel", "project.json");
  if (await fileService.exists(link)) return false;
  report(1, "Vinculando projeto à Vercel...");
  await linkProject(project.localPath, project.vercelProjectId ?? project.name, team, 1);
  const linked = await linkedProjectId(project.localPath);
  if (project.vercelProjectId && linked !== project.vercelProjectId) {
    throw new CreationError(1, ownProjectGone(project.name, false));
  }
  return true;
}

/**
 * Publishes what changed in the project's folder. Resolves with the stored record, or with
 * "nothing-new" (having run nothing that needs the network) when the app is live as it is.
 * Rejects with a CreationError whose step is one of PUBLISH_STEPS.
 */
export async function publishChanges(
  record: ProjectRecord,
  onProgress: ProgressReporter,
): Promise<PublishOutcome> {
  const folder = record.localPath;
  if (record.goingBack) throw new CreationError(1, GOING_BACK_UNFINISHED);
  const before = await localState(folder);
  if (before === null) throw new CreationError(1, NOT_A_REPOSITORY, { details: folder });
  if (upToDate(record, before)) return { kind: "nothing-new" };

  onProgress(1, PUBLISH_STEPS[0]);
  await verifyToolsAndAccounts(onProgress);
  onProgress(1, "Conferindo a pasta e o GitHub...");
  await ensureAll(PUBLISH_CHECKS, { folder, step: 1 });
  const project = await proveOlderRecord(record);
  await checkOwnRepository(project, 1);
  await checkOwnLink(project, 1);
  const team = await appScope(project, 1);
  await checkOwnProject(project, team, 1);
  // Linked before the commit, so that what the CLI edits (.gitignore) goes with this publication.
  const relinked = await ensureLinked(project, team, onProgress);
  // A key file git tracks leaves git now, changed or not: the copy deployed is the commit's.
  const secrets = await trackedLocalSecrets(folder);
  let untracked: string[] = [];
  if (before.dirty || secrets.length > 0 || (relinked && (await hasChanges(folder)))) {
    untracked = await commitChanges(folder, onProgress);
  }
  onProgress(3, "Conferindo o GitHub...");
  await pushToGitHub(folder, 3, onProgress, PUBLISH_STEPS[2]);
  const deployed = await deployToProduction(
    folder,
    project.name,
    team,
    4,
    onProgress,
    await versionMeta(folder),
    project.vercelUrl || undefined,
  );
  const address = deployed.address;
  // After a rollback the production address stays on the old version until one is promoted.
  if (deployed.deployment) await ensureServing(folder, address, deployed.deployment, team, 4);

  const head = await git(["rev-parse", "HEAD"], folder);
  const published: ProjectRecord = {
    ...project,
    vercelUrl: address,
    publishedAt: new Date().toISOString(),
    ...(head.success ? { publishedCommit: head.stdout.trim() } : {}),
  };
  updateProject(published);
  return {
    kind: "published",
    project: published,
    notices: untracked.length > 0 ? [secretsUntrackedNotice(untracked)] : [],
  };
}
