// "Pedir ao Claude Code para corrigir": a failed build's last lines go into a file of the
// project (ignored by git, like the rest of .vercel/), and Claude Code opens in the folder
// with a fixed request to read it. The log never travels on a command line.
import { lastLines } from "./classify";
import { FIX_BUILD_PROMPT } from "./constants";

export { FIX_BUILD_PROMPT };
import { fileService, pathService } from "./host";
import { openClaudeCode, runTool } from "./runner";
import { VERCEL_COMMANDS } from "./tool-commands";
import { buildLogOnce } from "./vercel-output";

export const FAILURE_FILE = [".vercel", "falha-da-publicacao.txt"] as const;

/** How much of a build log the file keeps: enough to see the error, never a whole log. */
export const FAILURE_LINES = 60;
const LINE_LIMIT = 400;

export const FIX_BUILD_LABEL = "Pedir ao Claude Code para corrigir";

/** The failure as the file holds it: a heading, then the build's last lines, bounded. */
export function failureReport(log: string): string {
  const lines = lastLines(log, FAILURE_LINES)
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

/** The last lines of a deployment's build, as `vercel inspect URL --logs` gives them. */
export async function buildLogOf(folder: string, deployment: string): Promise<string> {
  const result = await runTool("vercel", VERCEL_COMMANDS.buildLogs(deployment), folder, {
    timeoutMs: 60000,
  });
  return buildLogOnce([result.stdout, result.stderr].filter(Boolean).join("\n")).join("\n");
}

/** Writes the failure into the project and opens Claude Code there with the request to fix it. */
export async function askClaudeToFixBuild(folder: string, log: string): Promise<void> {
  const directory = await pathService.join(folder, FAILURE_FILE[0]);
  await fileService.mkdir(directory, true);
  await fileService.writeTextFile(
    await pathService.join(folder, ...FAILURE_FILE),
    failureReport(log),
  );
  await openClaudeCode(folder, FIX_BUILD_PROMPT);
}
