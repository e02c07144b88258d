// "Pedir ao Claude Code para corrigir": a failed build's last lines go into a file of the
// project (ignored by git, like the rest of .vercel/), and Claude Code opens in the folder
// with a fixed request to read it. The log never travels on a command line.
import { BUILD_LOG_LINES, classifyVercelFailure, combinedOutput, lastLines } from "./classify";
import { FIX_BUILD_PROMPT } from "./constants";

export { FIX_BUILD_PROMPT };
import { errorText } from "./errors";
import { fileService, pathService } from "./host";
import { openClaudeCode, runTool } from "./runner";
import { VERCEL_COMMANDS } from "./tool-commands";
import { buildLogLines } from "./vercel-output";
import type { ProjectRecord } from "./store";
import { appScope } from "./app-identity";

export const FAILURE_FILE = [".vercel", "falha-da-publicacao.txt"] as const;

const LINE_LIMIT = 400;
const LOG_TIMEOUT_MS = 60000;

export const FIX_BUILD_LABEL = "Pedir ao Claude Code para corrigir";
/** What the button says while the request is prepared (the log fetched, the file written). */
export const FIX_BUILD_PREPARING = "Preparando...";

export const LOG_UNAVAILABLE =
  "Não foi possível buscar na Vercel o registro da publicação que falhou.";
export const REPORT_NOT_WRITTEN = "Não foi possível gravar o registro da falha na pasta do app.";
export const CLAUDE_NOT_OPENED = "Não foi possível abrir o Claude Code.";

/** Where the failed build's lines come from: at hand (the publication's own output), or Vercel. */
/** The log at hand, or a deployment of the app `project` whose log Vercel keeps. */
export type BuildFailure =
  { readonly log: string } | { readonly deployment: string; readonly project: ProjectRecord };

export type FixBuildOutcome =
  | { readonly kind: "opened" }
  /** A request for this app was already being prepared: nothing more was done. */
  | { readonly kind: "busy" }
  | { readonly kind: "failed"; readonly message: string; readonly details: string };

/** The failure as the file holds it: a heading, then the build's last lines, bounded. */
export function failureReport(log: string): string {
  const lines = lastLines(log, BUILD_LOG_LINES)
    .split("\n")
    .map((line) => (line.length > LINE_LIMIT ? `${line.slice(0, LINE_LIMIT)}…` : line));
  return [
    "A publicação na Vercel falhou ao montar o site (npm run build).",
    "Últimas linhas do registro da montagem:",
    "",
    ...lines,
    "",
  ].join("\n");
}

type Failed = Extract<FixBuildOutcome, { kind: "failed" }>;

/**
 * A deployment's build log, as `vercel inspect URL --logs` gives it (it ends with exit 1 for a
 * failed deployment, log or no log): only the build's own lines count as its log.
 */
async function fetchBuildLog(
  project: ProjectRecord,
  deployment: string,
): Promise<{ readonly log: string } | Failed> {
  const folder = project.localPath;
  const team = await appScope(project);
  const result = await runTool("vercel", VERCEL_COMMANDS.buildLogs(deployment, team.id), folder, {
    timeoutMs: LOG_TIMEOUT_MS,
  });
  const log = result.timedOut || result.spawnFailed ? [] : buildLogLines(combinedOutput(result));
  if (log.length > 0) return { log: log.join("\n") };
  // The CLI's own account of why, worded for the user where a rule knows it (offline, logged out).
  const why = classifyVercelFailure(1, result, LOG_UNAVAILABLE);
  const details = [why.message === LOG_UNAVAILABLE ? "" : why.message, why.details ?? ""]
    .filter((part) => part.trim() !== "")
    .join("\n");
  return { kind: "failed", message: LOG_UNAVAILABLE, details };
}

async function writeReportAndOpen(folder: string, log: string): Promise<FixBuildOutcome> {
  try {
    await fileService.mkdir(await pathService.join(folder, FAILURE_FILE[0]), true);
    await fileService.writeTextFile(
      await pathService.join(folder, ...FAILURE_FILE),
      failureReport(log),
    );
  } catch (error) {
    return { kind: "failed", message: REPORT_NOT_WRITTEN, details: errorText(error) };
  }
  try {
    await openClaudeCode(folder, FIX_BUILD_PROMPT);
  } catch (error) {
    return { kind: "failed", message: CLAUDE_NOT_OPENED, details: errorText(error) };
  }
  return { kind: "opened" };
}

// The apps (by folder) whose request is being prepared, and who wants to know when that changes.
const preparing = new Set<string>();
const listeners = new Set<() => void>();

function changed(): void {
  for (const listener of [...listeners]) listener();
}

/** Whether a request to fix this app's build is being prepared. */
export function isFixingBuild(folder: string): boolean {
  return preparing.has(folder);
}

/** Calls `listener` whenever a request starts or ends; returns the unsubscribe function. */
export function onFixingBuildChange(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/**
 * Writes the failed build's last lines into the project and opens Claude Code there with the
 * request to fix it. One request per app at a time: while one is prepared, another for the same
 * folder does nothing ("busy"). When the log cannot be had, nothing is written and Claude Code
 * does not open. Never rejects.
 */
export async function askClaudeToFixBuild(
  folder: string,
  failure: BuildFailure,
): Promise<FixBuildOutcome> {
  if (preparing.has(folder)) return { kind: "busy" };
  preparing.add(folder);
  changed();
  try {
    const fetched =
      "log" in failure ? failure : await fetchBuildLog(failure.project, failure.deployment);
    return "log" in fetched ? await writeReportAndOpen(folder, fetched.log) : fetched;
  } catch (error) {
    return { kind: "failed", message: CLAUDE_NOT_OPENED, details: errorText(error) };
  } finally {
    preparing.delete(folder);
    changed();
  }
}
