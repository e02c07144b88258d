// An app's versions as Vercel knows them: which production deployment serves the site now,
// whether a newer one is building or failed, and going back to an earlier one. The folder and
// GitHub always end matching what is live, so Claude Code keeps editing what the user sees.
import { classifyVercelFailure } from "./classify";
import { CreationError } from "./creation-error";
import {
  commitAll,
  git,
  gitFailure,
  GIT_TIMEOUTS,
  hasChanges,
  pushToGitHub,
  VERSION_META,
  versionMeta,
} from "./git";
import { limiter } from "./limiter";
import { updateProject, type ProjectRecord } from "./store";
import {
  deployToProduction,
  ensureServing,
  inspectDeployment,
  listProductionDeployments,
  rollBack,
  sameDeployment,
  type ProgressReporter,
} from "./vercel";
import type { DeploymentSummary } from "./vercel-output";

/** How many production deployments the versions list shows. */
export const VERSIONS_SHOWN = 20;

export type VersionState = "ready" | "building" | "failed" | "canceled";

export interface Version {
  readonly id: string;
  /** The deployment's own address. */
  readonly url: string;
  readonly state: VersionState;
  /** Milliseconds since 1970. */
  readonly createdAt: number;
  /** The commit it was made from, when the deployment says. */
  readonly commit: string | null;
  readonly message: string | null;
  /** It serves the app's address now. */
  readonly live: boolean;
}

/** What the card says of the site, from Vercel itself. */
export type LiveState =
  | { readonly kind: "live"; readonly since: number }
  | { readonly kind: "publishing" }
  | { readonly kind: "failed"; readonly since: number | null; readonly failed: Version }
  | { readonly kind: "unknown" };

const STATES: Record<string, VersionState> = {
  READY: "ready",
  BUILDING: "building",
  QUEUED: "building",
  INITIALIZING: "building",
  ERROR: "failed",
  CANCELED: "canceled",
};

// Deployments made by Vercel's Git integration carry the commit under GitHub's keys.
function commitOf(meta: Readonly<Record<string, string>>): string | null {
  const sha = meta[VERSION_META.sha] ?? meta.githubCommitSha ?? null;
  return sha !== null && /^[0-9a-f]{7,40}$/.test(sha) ? sha : null;
}

function versionOf(deployment: DeploymentSummary, liveUrl: string | null): Version {
  const { meta } = deployment;
  return {
    id: deployment.id,
    url: deployment.url,
    state: STATES[deployment.state.toUpperCase()] ?? "building",
    createdAt: deployment.createdAt,
    commit: commitOf(meta),
    message: meta[VERSION_META.message] ?? meta.githubCommitMessage ?? null,
    live: liveUrl !== null && sameDeployment(deployment.url, liveUrl),
  };
}

/**
 * The production versions of an app, newest first, each saying whether it is live. Fails with
 * a CreationError (step 1) worded for the user.
 */
export async function loadVersions(
  project: ProjectRecord,
  limit: number = VERSIONS_SHOWN,
): Promise<Version[]> {
  const [listed, serving] = await Promise.all([
    listProductionDeployments(project.localPath, project.name, limit),
    inspectDeployment(project.vercelUrl, project.localPath),
  ]);
  if (listed.deployments === null) {
    throw classifyVercelFailure(
      1,
      listed.result,
      "Não foi possível ler as versões do app na Vercel.",
    );
  }
  const liveUrl = serving.facts ? serving.facts.url : null;
  return listed.deployments.map((deployment) => versionOf(deployment, liveUrl));
}

/** What the card says, read from the versions (newest first). */
export function liveStateOf(versions: readonly Version[]): LiveState {
  const newest = versions[0];
  const live = versions.find((version) => version.live);
  if (newest === undefined) return { kind: "unknown" };
  if (newest.state === "building") return { kind: "publishing" };
  if (newest.state === "failed" && !newest.live) {
    return { kind: "failed", since: live?.createdAt ?? null, failed: newest };
  }
  return live ? { kind: "live", since: live.createdAt } : { kind: "unknown" };
}

// Two cards at a time ask Vercel, whatever the length of the list.
const liveReads = limiter(2);

/** The card's state from Vercel, or null when Vercel could not be asked (offline, say). */
export function readLiveState(project: ProjectRecord): Promise<LiveState | null> {
  return liveReads(async () => {
    try {
      return liveStateOf(await loadVersions(project, 5));
    } catch {
      return null;
    }
  });
}

// ---- Going back ----------------------------------------------------------------------------

/** The steps of going back that the user sees, numbered from 1. */
export const GO_BACK_STEPS = [
  "Guardando o que está na pasta...",
  "Voltando a versão na Vercel...",
  "Deixando a pasta e o GitHub iguais ao que está no ar...",
] as const;

export type GoBackWay = "rollback" | "republish";

export interface WentBack {
  readonly way: GoBackWay;
  readonly project: ProjectRecord;
}

const DATE_AND_TIME = new Intl.DateTimeFormat("pt-BR", { dateStyle: "short", timeStyle: "short" });

/** "14/12/2026 10:30". */
export function versionDate(createdAt: number): string {
  return DATE_AND_TIME.format(new Date(createdAt));
}

/** The commit that makes the folder what a version was. */
export function wentBackMessage(version: Version): string {
  return `Voltei para a versão de ${versionDate(version.createdAt)}`;
}

/** What the user reads after going back, saying which way it went. */
export function wentBackSentence(way: GoBackWay, version: Version): string {
  const when = versionDate(version.createdAt);
  return way === "rollback"
    ? `A versão de ${when} voltou ao ar na hora, pela Vercel. A pasta do app e o GitHub também voltaram para ela.`
    : `Os arquivos da versão de ${when} foram restaurados na pasta do app, enviados ao GitHub e publicados de novo.`;
}

/** The version that came right before the live one: the only one a Hobby rollback may reach. */
export function previousVersion(versions: readonly Version[]): Version | null {
  const ready = versions.filter((version) => version.state === "ready");
  const live = ready.findIndex((version) => version.live);
  return live >= 0 ? (ready[live + 1] ?? null) : null;
}

/** Whether "Voltar para esta versão" is offered for a version. */
export function canGoBackTo(version: Version): boolean {
  return version.state === "ready" && !version.live;
}

const NO_COMMIT =
  "Não sei de qual versão dos arquivos essa publicação foi feita, então não consigo voltar para ela.";
const MISSING_COMMIT =
  "Os arquivos dessa versão não estão mais no GitHub, então não consigo voltar para ela.";

/** Makes the folder hold the files of `commit`, as one new commit on top of what it has. */
async function restoreFiles(folder: string, commit: string, message: string): Promise<void> {
  const known = async () => (await git(["cat-file", "-e", `${commit}^{commit}`], folder)).success;
  if (!(await known())) {
    await git(["fetch", "--quiet", "origin"], folder, GIT_TIMEOUTS.fetch);
    if (!(await known())) throw new CreationError(3, MISSING_COMMIT);
  }
  const restored = await git(
    ["restore", `--source=${commit}`, "--staged", "--worktree", "--", "."],
    folder,
  );
  if (!restored.success) {
    throw gitFailure(3, "Não foi possível restaurar os arquivos da versão.", restored);
  }
  // The version may be what the folder already holds: nothing to commit then.
  if (await hasChanges(folder)) await commitAll(folder, message, 3);
}

/**
 * Serves `version` again. The previous version goes back at once through Vercel's rollback;
 * an older one (a Hobby account may only roll back one step) or a refused rollback is
 * published again from its commit's files. Either way the folder and GitHub end holding that
 * version's files, and the record says which commit is live. Fails with a CreationError whose
 * step is one of GO_BACK_STEPS.
 */
export async function goBackTo(
  project: ProjectRecord,
  version: Version,
  versions: readonly Version[],
  report: ProgressReporter,
): Promise<WentBack> {
  const folder = project.localPath;
  if (!canGoBackTo(version)) throw new CreationError(2, "Essa versão não pode voltar ao ar.");
  report(1, GO_BACK_STEPS[0]);
  // Nothing in the folder is lost: what was not published stays in the history.
  if (await hasChanges(folder)) {
    await commitAll(
      folder,
      `Guardado antes de voltar para a versão de ${versionDate(version.createdAt)}`,
      1,
    );
  }
  let way: GoBackWay = "republish";
  if (previousVersion(versions)?.id === version.id) {
    report(2, GO_BACK_STEPS[1]);
    try {
      await rollBack(folder, version.url, 2);
      await ensureServing(folder, project.vercelUrl, version.url, 2);
      way = "rollback";
    } catch {
      // Refused (the plan, a check): the version is published again from its files instead.
      way = "republish";
    }
  }
  if (version.commit === null) {
    if (way === "rollback") {
      updateProject({ ...project, publishedAt: new Date().toISOString() });
      return { way, project };
    }
    throw new CreationError(2, NO_COMMIT);
  }
  report(3, GO_BACK_STEPS[2]);
  await restoreFiles(folder, version.commit, wentBackMessage(version));
  await pushToGitHub(folder, 3, report, "Enviando para o GitHub...");
  if (way === "republish") {
    const deployed = await deployToProduction(
      folder,
      project.name,
      3,
      report,
      await versionMeta(folder),
      project.vercelUrl,
    );
    if (deployed.deployment) await ensureServing(folder, project.vercelUrl, deployed.deployment, 3);
  }
  const head = await git(["rev-parse", "HEAD"], folder);
  const updated: ProjectRecord = {
    ...project,
    publishedAt: new Date().toISOString(),
    ...(head.success ? { publishedCommit: head.stdout.trim() } : {}),
  };
  updateProject(updated);
  return { way, project: updated };
}
