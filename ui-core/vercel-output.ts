// Reading what the Vercel CLI prints while it deploys. Its standard error mixes three voices:
// the CLI's own lines, the build log it relays from Vercel (live, and once more with a
// timestamp on each line when the build failed) and, at the end, hints for a developer. Only
// the CLI's own lines say what happened to the deployment; the build log says anything at all.
import { VERCEL_APP_DOMAIN } from "./constants";

/** Lines this long or longer are not shown as progress. */
export const FORWARDED_LINE_LIMIT = 140;

export interface DeploymentFacts {
  readonly id: string;
  /** The deployment's own host name, as Vercel gives it (no scheme). */
  readonly url: string;
  readonly readyState: string;
  /** Milliseconds since 1970. */
  readonly createdAt: number;
  readonly aliases: readonly string[];
}

/** One production deployment as `vercel ls --json` lists it. */
export interface DeploymentSummary {
  readonly id: string;
  /** https:// and the deployment's own host name. */
  readonly url: string;
  /** READY, ERROR, BUILDING, QUEUED, INITIALIZING or CANCELED. */
  readonly state: string;
  readonly createdAt: number;
  readonly meta: Readonly<Record<string, string>>;
}

/** The meta keys a deployment carries: the commit it was made from, and that commit's subject. */
export const VERSION_META = { sha: "velartoCommit", message: "velartoMessage" } as const;

/**
 * The commit a deployment was made from, as the app tagged it or, for one Vercel's Git
 * integration made, under GitHub's keys; null when it names none.
 */
export function commitOfDeployment(deployment: Pick<DeploymentSummary, "meta">): string | null {
  const sha = deployment.meta[VERSION_META.sha] ?? deployment.meta.githubCommitSha ?? null;
  return sha !== null && /^[0-9a-f]{7,40}$/.test(sha) ? sha : null;
}

/** The deployments of `vercel ls --json` (60.x: `{deployments: [...]}`), newest first. */
export function readDeploymentList(stdout: string): DeploymentSummary[] | null {
  let read: unknown;
  try {
    read = JSON.parse(stdout);
  } catch {
    return null;
  }
  const list = (read as { deployments?: unknown } | null)?.deployments;
  if (!Array.isArray(list)) return null;
  const deployments: DeploymentSummary[] = [];
  for (const item of list as Record<string, unknown>[]) {
    if (typeof item?.id !== "string" || typeof item.url !== "string") continue;
    const meta: Record<string, string> = {};
    if (item.meta && typeof item.meta === "object") {
      for (const [key, value] of Object.entries(item.meta as Record<string, unknown>)) {
        if (typeof value === "string") meta[key] = value;
      }
    }
    deployments.push({
      id: item.id,
      url: `https://${item.url.replace(/^https?:\/\//i, "")}`,
      state:
        typeof item.state === "string"
          ? item.state
          : typeof item.readyState === "string"
            ? item.readyState
            : "",
      createdAt: typeof item.createdAt === "number" ? item.createdAt : 0,
      meta,
    });
  }
  return deployments.sort((a, b) => b.createdAt - a.createdAt);
}

// "2026-12-14T18:00:01.123Z  Running build in …": the log printed again after a failure.
const REPLAYED_LOG_LINE = /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(?:\.\d+)?Z\s{2}/;
// Where the developer hints begin; everything after is hints.
const HINTS_START = /^Next steps:$/;
// The spinner steps after which the CLI relays the build as it runs.
const BUILD_LOG_START = /^(?:Queued|Building)(?:…|\.\.\.)$/;
// The deployment's own address, which the CLI prints before the build and once more when the
// build is over. Its repetition closes the live log: a build may print anything else ("> next
// build", "▲ Next.js 15", "Vercel CLI 48", "Error: …", even "Aliased"), but not this
// deployment's random address.
const DEPLOYMENT_LINE = /^(?:Production|Preview)\s{2,}https:\/\/\S+$/;
// How a failed build ends: the CLI's verdict, whatever the build printed before it.
export const BUILD_FAILED_ENDING = /^Error[:!]\s+(?:Command ".*" exited with \d+|Build failed\b)/i;

/** The output cut into lines, each trimmed, blank ones dropped. */
function lines(output: string): string[] {
  return output
    .split(/\r?\n|\r/)
    .map((line) => line.trim())
    .filter((line) => line !== "");
}

type Voice = "cli" | "build" | "replay" | "hint";

/** Tells, line by line, who is speaking; fed the output in order. */
function voiceReader(): (line: string) => Voice {
  let deploymentLine: string | null = null;
  let inBuild = false;
  let inHints = false;
  return (line) => {
    if (inHints) return "hint";
    if (REPLAYED_LOG_LINE.test(line)) {
      inBuild = false;
      return "replay";
    }
    if (inBuild) {
      if (line === deploymentLine) inBuild = false;
      return inBuild && !BUILD_FAILED_ENDING.test(line) ? "build" : "cli";
    }
    if (HINTS_START.test(line)) {
      inHints = true;
      return "hint";
    }
    if (BUILD_LOG_START.test(line)) inBuild = true;
    else if (deploymentLine === null && DEPLOYMENT_LINE.test(line)) deploymentLine = line;
    return "cli";
  };
}

function voices(output: string): { line: string; voice: Voice }[] {
  const voiceOf = voiceReader();
  return lines(output).map((line) => ({ line, voice: voiceOf(line) }));
}

/** The lines the CLI wrote itself: no relayed build log, no hints. */
export function cliOwnLines(output: string): string[] {
  return voices(output)
    .filter(({ voice }) => voice === "cli")
    .map(({ line }) => line);
}

/**
 * The build's own lines, once: the replay after a failure (timestamps removed) when there is
 * one, else the lines relayed live; then the CLI's verdict, once. Empty when the output holds
 * no build log at all (the CLI only said why it could not get one, say).
 */
export function buildLogLines(output: string): string[] {
  const read = voices(output);
  const replay = read
    .filter(({ voice }) => voice === "replay")
    .map(({ line }) => line.replace(REPLAYED_LOG_LINE, ""));
  const live = read.filter(({ voice }) => voice === "build").map(({ line }) => line);
  const log = replay.length > 0 ? replay : live;
  if (log.length === 0) return [];
  const verdict = read.find(({ line }) => BUILD_FAILED_ENDING.test(line))?.line;
  return verdict === undefined || log.at(-1) === verdict ? log : [...log, verdict];
}

/**
 * The build's own lines once (see buildLogLines); without any build log (an older release,
 * another layout) every line but the hints.
 */
export function buildLogOnce(output: string): string[] {
  const log = buildLogLines(output);
  if (log.length > 0) return log;
  return voices(output)
    .filter(({ voice }) => voice !== "hint")
    .map(({ line }) => line);
}

/**
 * A filter for the deployment's output as it arrives, giving the lines worth showing as
 * progress: each once (the replay after a failure is left out), no developer hints, none too long.
 */
export function forwardableLines(): (piece: string) => string[] {
  const voiceOf = voiceReader();
  return (piece) =>
    lines(piece).filter((line) => {
      const voice = voiceOf(line);
      return (
        (voice === "cli" || voice === "build") &&
        !/^Vercel CLI \d/.test(line) &&
        Array.from(line).length < FORWARDED_LINE_LIMIT
      );
    });
}

// "▲ Aliased         https://name.vercel.app" (60.x); older releases wrote "> Aliased: https://…".
const ALIAS_LINE = /^(?:▲\s*|>\s*)?Aliased:?\s+(https:\/\/[^\s[\]]+)/i;

/** The production address the CLI says it aliased, read from its own lines only. */
export function aliasAddress(stderr: string): string | null {
  for (const line of cliOwnLines(stderr)) {
    const found = ALIAS_LINE.exec(line);
    if (found?.[1]) return found[1];
  }
  return null;
}

/** The deployment's own address: the CLI's answer on standard output. */
export function deploymentAddress(stdout: string): string | null {
  const found = lines(stdout).filter((line) => /^https:\/\/[^\s/]+\/?$/.test(line));
  return found.at(-1) ?? null;
}

function isAppAddress(host: string): boolean {
  return host.toLowerCase().endsWith(`.${VERCEL_APP_DOMAIN}`);
}

/**
 * Of the addresses Vercel gives a deployment (host names or https addresses), the project's own
 * `name.vercel.app` when it has it, else the shortest app address; null when none.
 */
export function preferredAddress(aliases: readonly string[], name: string): string | null {
  const hosts = aliases
    .map((alias) =>
      alias
        .replace(/^https:\/\//i, "")
        .replace(/\/$/, "")
        .toLowerCase(),
    )
    .filter((host) => /^[a-z0-9.-]+$/.test(host) && isAppAddress(host));
  if (hosts.length === 0) return null;
  const own = `${name}.${VERCEL_APP_DOMAIN}`.toLowerCase();
  if (hosts.includes(own)) return `https://${own}`;
  const shortest = hosts.reduce((best, host) => (host.length < best.length ? host : best));
  return `https://${shortest}`;
}
