// An app's versions as Vercel knows them: which production deployment serves the site now,
// whether a newer one is building or failed, and going back to an earlier one. The folder and
// GitHub always end matching what is live, so Claude Code keeps editing what the user sees.
import { classifyVercelFailure } from "./classify";
import { CreationError } from "./creation-error";
import {
  commitAll,
  filesChangedByRestore,
  git,
  GIT_TIMEOUTS,
  hasChanges,
  pushToGitHub,
  restoreFilesOf,
  VERSION_META,
  versionMeta,
} from "./git";
import { limiter } from "./limiter";
import { settlePublication } from "./publish";
import { ensureAll, GO_BACK_CHECKS } from "./preconditions";
import { loadProject, updateProject, type GoingBackRecord, type ProjectRecord } from "./store";
import {
  deployToProduction,
  ensureServing,
  inspectDeployment,
  listProductionDeployments,
  rollBack,
  sameDeployment,
  type ProgressReporter,
} from "./vercel";
import { commitOfDeployment, type DeploymentSummary } from "./vercel-output";
import {
  appScope,
  checkOwnLink,
  checkOwnProject,
  checkOwnRepository,
  proveOlderRecord,
} from "./app-identity";
import type { ToolResult } from "./runner";

/** How many production deployments the versions list shows. */
export const VERSIONS_SHOWN = 20;

export type VersionState = "ready" | "building" | "failed" | "canceled" | "blocked" | "unknown";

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
  /** An older version serves the site (after going back): which one. */
  | { readonly kind: "older"; readonly createdAt: number }
  | { readonly kind: "publishing" }
  | { readonly kind: "failed"; readonly since: number | null; readonly failed: Version }
  /** The last publication ended without a build of its own: canceled, or blocked by Vercel. */
  | {
      readonly kind: "stopped";
      readonly why: "canceled" | "blocked";
      readonly since: number | null;
    }
  /** Vercel reports a state this release of the app does not know. */
  | { readonly kind: "strange"; readonly since: number | null }
  | { readonly kind: "unknown" };

// Every state the CLI's own list knows (and Vercel's API documents); any other is unknown,
// never taken for a build, which would be looked at again and again for nothing.
const STATES: Readonly<Record<string, VersionState>> = {
  READY: "ready",
  QUEUED: "building",
  INITIALIZING: "building",
  BUILDING: "building",
  DEPLOYING: "building",
  ANALYZING: "building",
  ERROR: "failed",
  CANCELED: "canceled",
  BLOCKED: "blocked",
};

/** The version state of a state word as Vercel writes it. */
export function versionStateOf(state: string): VersionState {
  return STATES[state.toUpperCase()] ?? "unknown";
}

const commitOf = (meta: Readonly<Record<string, string>>) => commitOfDeployment({ meta });

function versionOf(deployment: DeploymentSummary, liveUrl: string | null): Version {
  const { meta } = deployment;
  return {
    id: deployment.id,
    url: deployment.url,
    state: versionStateOf(deployment.state),
    createdAt: deployment.createdAt,
    commit: commitOf(meta),
    message: meta[VERSION_META.message] ?? meta.githubCommitMessage ?? null,
    live: liveUrl !== null && sameDeployment(deployment.url, liveUrl),
  };
}

export const LIVE_UNKNOWN = "Não foi possível saber na Vercel qual versão do app está no ar.";

function listFailure(result: ToolResult): CreationError {
  return classifyVercelFailure(1, result, "Não foi possível ler as versões do app na Vercel.");
}

/**
 * The production versions of an app, newest first, each saying whether it is live. Fails with
 * a CreationError (step 1) worded for the user.
 */
export async function loadVersions(
  project: ProjectRecord,
  limit: number = VERSIONS_SHOWN,
): Promise<Version[]> {
  const team = await appScope(project, 1);
  const [listed, serving] = await Promise.all([
    listProductionDeployments(project.localPath, project.name, team, limit),
    inspectDeployment(project.vercelUrl, team, project.localPath),
  ]);
  if (listed.deployments === null) throw listFailure(listed.result);
  // Without the live one, the list would offer going back to it and rebuild what already serves.
  if (
    serving.facts === null &&
    listed.deployments.some((d) => versionStateOf(d.state) === "ready")
  ) {
    throw classifyVercelFailure(1, serving.result, LIVE_UNKNOWN);
  }
  const liveUrl = serving.facts ? serving.facts.url : null;
  return listed.deployments.map((deployment) => versionOf(deployment, liveUrl));
}

/** What serves the site, when it is not among the versions read (further back than the list). */
export interface LiveFacts {
  readonly url: string;
  readonly createdAt: number;
}

export interface LiveStateContext {
  readonly live?: LiveFacts | null;
  /** When the user last published or went back (ms): older publications were left behind. */
  readonly settledAt?: number | null;
}

/** What the card says, read from the versions (newest first). */
export function liveStateOf(
  versions: readonly Version[],
  context: LiveStateContext = {},
): LiveState {
  const newest = versions[0];
  const listedLive = versions.find((version) => version.live);
  const live = listedLive ?? context.live ?? null;
  const since = live?.createdAt ?? null;
  if (newest === undefined) return since !== null ? { kind: "live", since } : { kind: "unknown" };
  if (newest.state === "building") return { kind: "publishing" };
  // Only a publication newer than what serves the site, and than the user's own last
  // publication or going back, is "the last publication".
  const floor = Math.max(since ?? -Infinity, context.settledAt ?? -Infinity);
  const last = newest !== listedLive && newest.createdAt > floor ? newest : null;
  switch (last?.state) {
    case "failed":
      return { kind: "failed", since, failed: last };
    case "canceled":
    case "blocked":
      return { kind: "stopped", why: last.state, since };
    case "unknown":
      return { kind: "strange", since };
    default:
      break;
  }
  if (live === null)
    return newest.state === "unknown" ? { kind: "strange", since } : { kind: "unknown" };
  return newest === listedLive
    ? { kind: "live", since: live.createdAt }
    : { kind: "older", createdAt: live.createdAt };
}

/** Whether Vercel may still change what the card says without anyone acting (a build runs). */
export function isSettling(state: LiveState): boolean {
  return state.kind === "publishing";
}

// Two cards at a time ask Vercel, whatever the length of the list.
const liveReads = limiter(2);

export interface LiveRead {
  readonly state: LiveState;
  /** The stored record when the read corrected it (a publication cut short had gone live). */
  readonly settled: ProjectRecord | null;
  /** What serves the site, kept so a later read with an unchanged list need not ask again. */
  readonly live: LiveFacts | null;
  /** The ids and states of the list read, to tell whether a later one changed. */
  readonly listed: string;
  /** How many runs of the Vercel CLI it took. */
  readonly runs: number;
}

export interface LiveReadOptions {
  /** What served the site at the last read and the list it was read with. */
  readonly known?: { readonly live: LiveFacts; readonly listed: string } | null;
}

/** The versions a card reads: enough to see the live one behind a few failed publications. */
export const CARD_VERSIONS = 5;

function listSignature(deployments: readonly DeploymentSummary[]): string {
  return deployments.map((deployment) => `${deployment.id}:${deployment.state}`).join(",");
}

/**
 * The card's state from Vercel, or null when Vercel could not be asked (offline, say). When
 * the list is what it was at the last read, what served the site then still does: nothing
 * published, nothing finished, so one run of the CLI instead of two.
 */
export function readLiveState(
  project: ProjectRecord,
  options: LiveReadOptions = {},
): Promise<LiveRead | null> {
  return liveReads(async () => {
    try {
      const team = await appScope(project, 1);
      const listed = await listProductionDeployments(
        project.localPath,
        project.name,
        team,
        CARD_VERSIONS,
      );
      if (listed.deployments === null) return null;
      const signature = listSignature(listed.deployments);
      let live: LiveFacts | null;
      let runs = 1;
      const building = versionStateOf(listed.deployments[0]?.state ?? "") === "building";
      // While the newest builds the card says so whatever serves the site: no need to ask.
      if (building || (options.known && options.known.listed === signature)) {
        live = options.known?.live ?? null;
      } else {
        runs += 1;
        const serving = await inspectDeployment(project.vercelUrl, team, project.localPath);
        live = serving.facts && { url: serving.facts.url, createdAt: serving.facts.createdAt };
        // Versions ready and none said to be live: the inspect failed, and the read with it.
        if (live === null && listed.deployments.some((d) => versionStateOf(d.state) === "ready")) {
          return null;
        }
      }
      const versions = listed.deployments.map((deployment) =>
        versionOf(deployment, live?.url ?? null),
      );
      const settledAt = project.publishedAt ? Date.parse(project.publishedAt) : NaN;
      const state = liveStateOf(versions, {
        live,
        settledAt: Number.isNaN(settledAt) ? null : settledAt,
      });
      const listedLive = versions.find((version) => version.live) ?? null;
      return {
        state,
        settled: await settlePublication(project, listedLive),
        live,
        listed: signature,
        runs,
      };
    } catch {
      return null;
    }
  });
}

// ---- Going back ----------------------------------------------------------------------------

/**
 * The steps of going back that the user sees, numbered from 1. The site moves last: the folder
 * and GitHub first, so a failure never leaves the site on a version the folder does not hold.
 */
export const GO_BACK_STEPS = [
  "Conferindo a pasta e o GitHub...",
  "Deixando a pasta e o GitHub iguais à versão escolhida...",
  "Voltando a versão na Vercel...",
] as const;

export type GoBackWay = "rollback" | "republish";

export interface WentBack {
  readonly way: GoBackWay;
  readonly project: ProjectRecord;
  /** Whether what the folder held was saved in the history first. */
  readonly saved: boolean;
}

const DATE_AND_TIME = new Intl.DateTimeFormat("pt-BR", { dateStyle: "short", timeStyle: "short" });

/** "14/12/2026 10:30". */
export function versionDate(createdAt: number): string {
  return DATE_AND_TIME.format(new Date(createdAt));
}

const DAY = new Intl.DateTimeFormat("pt-BR", { day: "2-digit", month: "2-digit" });
const TIME = new Intl.DateTimeFormat("pt-BR", { timeStyle: "short" });

/** "14/12 às 10:30". */
export function versionDay(createdAt: number): string {
  const date = new Date(createdAt);
  return `${DAY.format(date)} às ${TIME.format(date)}`;
}

/** The commit that makes the folder what a version was. */
export function wentBackMessage(version: { readonly createdAt: number }): string {
  return `Voltei para a versão de ${versionDate(version.createdAt)}`;
}

/** What the user reads after going back: exactly what moved, and how. */
export function wentBackSentence(went: WentBack, version: { readonly createdAt: number }): string {
  const when = versionDate(version.createdAt);
  const site =
    went.way === "rollback"
      ? `A versão de ${when} voltou ao ar na hora, pela Vercel.`
      : `A versão de ${when} foi publicada de novo a partir dos seus arquivos.`;
  const saved = went.saved
    ? " O que estava na pasta antes ficou guardado no histórico do projeto."
    : "";
  return `${site} A pasta do app e o GitHub também voltaram para ela.${saved}`;
}

/** The sentence of a going back left half-done. */
export function halfDoneSentence(record: GoingBackRecord): string {
  return `A volta para a versão de ${versionDate(record.createdAt)} ficou pela metade.`;
}

/** The version that came right before the live one: the only one a Hobby rollback may reach. */
export function previousVersion(versions: readonly Version[]): Version | null {
  const ready = versions.filter((version) => version.state === "ready");
  const live = ready.findIndex((version) => version.live);
  return live >= 0 ? (ready[live + 1] ?? null) : null;
}

/**
 * Whether "Voltar para esta versão" is offered for a version: ready, not live, and made from a
 * known commit (without one the folder and GitHub could not follow the site).
 */
export function canGoBackTo(version: Version): boolean {
  return version.state === "ready" && !version.live && version.commit !== null;
}

/** How many file names the confirmation shows before it counts the rest. */
export const FILES_NAMED = 5;

/** What the folder loses or changes when it goes back, as the confirmation names it. */
export interface FolderChanges {
  readonly named: readonly string[];
  readonly more: number;
}

/**
 * The files that going back to `version` changes or takes out of the folder. Reads only (a
 * fetch aside, when the version's commit is not here yet); null when git cannot tell.
 */
export async function folderChangesFor(
  project: ProjectRecord,
  version: Version,
): Promise<FolderChanges | null> {
  if (version.commit === null) return null;
  const folder = project.localPath;
  try {
    const here = async () =>
      (await git(["cat-file", "-e", `${version.commit}^{commit}`], folder)).success;
    if (!(await here())) await git(["fetch", "--quiet", "origin"], folder, GIT_TIMEOUTS.fetch);
    if (!(await here())) return null;
    const files = await filesChangedByRestore(folder, version.commit);
    return { named: files.slice(0, FILES_NAMED), more: Math.max(0, files.length - FILES_NAMED) };
  } catch {
    return null;
  }
}

function recordOf(version: Version): GoingBackRecord {
  return {
    id: version.id,
    url: version.url,
    commit: version.commit ?? "",
    createdAt: version.createdAt,
  };
}

/** The stored record of `project` as it is now (another view may have changed it). */
function current(project: ProjectRecord): ProjectRecord {
  return loadProject(project.id) ?? project;
}

/**
 * Serves `version` again. Nothing moves before every check passes (the folder on its main
 * branch with nothing half-done, GitHub not ahead, no file too big, the version's commit here);
 * then the folder's unpublished work is saved in the history, the folder takes the version's
 * files (keeping today's ignore rules), GitHub receives them, and only then the site moves: at
 * once through Vercel's rollback when it is the version right before the live one, else (or
 * when the rollback is refused) published again from those files. From the first change on, a
 * record on the project says where it was going, so `finishGoingBack` can end it after any
 * failure or a restart. Fails with a CreationError whose step is one of GO_BACK_STEPS.
 */
export async function goBackTo(
  project: ProjectRecord,
  version: Version,
  report: ProgressReporter,
): Promise<WentBack> {
  if (!canGoBackTo(version) || version.commit === null) {
    throw new CreationError(1, "Essa versão não pode voltar ao ar.");
  }
  report(1, GO_BACK_STEPS[0]);
  await ensureAll(GO_BACK_CHECKS, { folder: project.localPath, step: 1, target: version });
  const own = await proveOlderRecord(project);
  await checkOwnRepository(own, 1);
  await checkOwnLink(own, 1);
  await checkOwnProject(own, await appScope(own, 1), 1);
  const started: ProjectRecord = { ...current(own), goingBack: recordOf(version) };
  updateProject(started);
  return finishFrom(started, started.goingBack!, report);
}

/**
 * Ends a going back left half-done, from wherever it stopped: the checks again, then whatever
 * of the folder, GitHub and the site does not hold the version yet.
 */
export async function finishGoingBack(
  project: ProjectRecord,
  report: ProgressReporter,
): Promise<WentBack> {
  const record = current(project).goingBack ?? project.goingBack;
  if (!record) throw new CreationError(1, "Não há nenhuma volta de versão pela metade.");
  report(1, GO_BACK_STEPS[0]);
  await ensureAll(GO_BACK_CHECKS, { folder: project.localPath, step: 1, target: record });
  return finishFrom(current(project), record, report);
}

async function finishFrom(
  project: ProjectRecord,
  target: GoingBackRecord,
  report: ProgressReporter,
): Promise<WentBack> {
  const folder = project.localPath;
  report(2, "Guardando o que está na pasta...");
  const saved = (await hasChanges(folder)) === true;
  // Nothing in the folder is lost: what was not published stays in the history.
  if (saved) {
    await commitAll(
      folder,
      `Guardado antes de voltar para a versão de ${versionDate(target.createdAt)}`,
      2,
      report,
    );
  }
  report(2, GO_BACK_STEPS[1]);
  await restoreFilesOf(folder, target.commit, 2);
  // The version may be what the folder already holds: nothing to commit then.
  if (await hasChanges(folder)) await commitAll(folder, wentBackMessage(target), 2, report);
  await pushToGitHub(folder, 2, report, "Enviando para o GitHub...");

  report(3, GO_BACK_STEPS[2]);
  const way = await serve(project, target, report);
  const head = await git(["rev-parse", "HEAD"], folder);
  const { goingBack: _done, ...rest } = current(project);
  const updated: ProjectRecord = {
    ...rest,
    publishedAt: new Date().toISOString(),
    ...(head.success ? { publishedCommit: head.stdout.trim() } : {}),
  };
  updateProject(updated);
  return { way, project: updated, saved };
}

/** Makes the site serve the version; the folder and GitHub already hold its files. */
async function serve(
  project: ProjectRecord,
  target: GoingBackRecord,
  report: ProgressReporter,
): Promise<GoBackWay> {
  const folder = project.localPath;
  const team = await appScope(project, 3);
  // Read afresh: a list shown before may be stale, and a finish may find the site already there.
  const versions = await loadVersions(project);
  const live = versions.find((version) => version.live);
  if (live?.id === target.id) return "rollback";
  if (previousVersion(versions)?.id === target.id) {
    try {
      await rollBack(folder, target.url, team, 3);
      await ensureServing(folder, project.vercelUrl, target.url, team, 3);
      return "rollback";
    } catch {
      // Refused (the plan, a check): the version is published again from its files instead.
    }
  }
  const deployed = await deployToProduction(
    folder,
    project.name,
    team,
    3,
    report,
    await versionMeta(folder),
    project.vercelUrl,
  );
  if (deployed.deployment) {
    await ensureServing(folder, project.vercelUrl, deployed.deployment, team, 3);
  }
  return "republish";
}
