// The Vercel CLI's operations that creation and publishing share: linking a folder to its
// project, deploying it to production and reading back what went live.
import { classifyVercelFailure, combinedOutput, lastLines } from "./classify";
import { CreationError } from "./creation-error";
import { runTool } from "./runner";
import { VERCEL_COMMANDS } from "./tool-commands";
import {
  aliasAddress,
  deploymentAddress,
  forwardableLines,
  preferredAddress,
  type DeploymentFacts,
} from "./vercel-output";

const MINUTE_MS = 60000;
export const VERCEL_TIMEOUTS = {
  link: 3 * MINUTE_MS,
  gitDisconnect: MINUTE_MS,
  deploy: 15 * MINUTE_MS,
  inspect: MINUTE_MS,
} as const;

export type ProgressReporter = (step: number, text: string) => void;

export const LINK_FAILURE = "Não foi possível vincular o projeto à Vercel.";
export const DISCONNECT_FAILURE =
  "Não foi possível desligar as publicações automáticas da Vercel para este app.";
export const ADDRESS_UNKNOWN =
  "O app foi publicado, mas não consegui descobrir o link. Tente novamente.";

// What 60.1.3 says when the project has no repository connected: nothing to undo.
const NOTHING_CONNECTED = /No Git repository connected/i;

/**
 * Links `folder` to the Vercel project `name` (made when missing) and turns off Vercel's own
 * deployments on push: the app deploys each publication itself, so a connected repository would
 * make every publication go live twice. Fails with a CreationError of `step`.
 */
export async function linkProject(folder: string, name: string, step: number): Promise<void> {
  const linked = await runTool("vercel", VERCEL_COMMANDS.link(name), folder, {
    timeoutMs: VERCEL_TIMEOUTS.link,
  });
  if (!linked.success) throw classifyVercelFailure(step, linked, LINK_FAILURE);
  const disconnected = await runTool("vercel", VERCEL_COMMANDS.gitDisconnect(), folder, {
    timeoutMs: VERCEL_TIMEOUTS.gitDisconnect,
  });
  if (!disconnected.success && !NOTHING_CONNECTED.test(combinedOutput(disconnected))) {
    throw classifyVercelFailure(step, disconnected, DISCONNECT_FAILURE);
  }
}

/** What `vercel inspect URL --json` says of a deployment; null when it cannot tell. */
export async function inspectDeployment(address: string): Promise<DeploymentFacts | null> {
  const inspected = await runTool("vercel", VERCEL_COMMANDS.inspect(address), null, {
    timeoutMs: VERCEL_TIMEOUTS.inspect,
  });
  try {
    const facts = JSON.parse(inspected.stdout) as Partial<DeploymentFacts>;
    if (typeof facts.url !== "string") return null;
    return {
      url: facts.url,
      readyState: typeof facts.readyState === "string" ? facts.readyState : "",
      aliases: Array.isArray(facts.aliases)
        ? facts.aliases.filter((alias): alias is string => typeof alias === "string")
        : [],
    };
  } catch {
    return null;
  }
}

/**
 * Deploys `folder` to production, forwarding the CLI's progress as lines of `step`, and gives
 * the public address: the one the CLI says it aliased, else the one Vercel lists for the
 * deployment. Fails with a CreationError of `step`.
 */
export async function deployToProduction(
  folder: string,
  name: string,
  step: number,
  report: ProgressReporter,
): Promise<string> {
  report(step, "Publicando em produção (pode levar alguns minutos)...");
  const forward = forwardableLines();
  const result = await runTool("vercel", VERCEL_COMMANDS.deploy(), folder, {
    timeoutMs: VERCEL_TIMEOUTS.deploy,
    onLine: (piece) => {
      for (const line of forward(piece)) report(step, `Vercel: ${line}`);
    },
  });
  if (!result.success) throw classifyVercelFailure(step, result, "A publicação na Vercel falhou.");
  const alias = aliasAddress(result.stderr);
  if (alias) return alias;
  const deployment = deploymentAddress(result.stdout);
  const facts = deployment ? await inspectDeployment(deployment) : null;
  const listed = facts ? preferredAddress(facts.aliases, name) : null;
  if (listed) return listed;
  throw new CreationError(step, ADDRESS_UNKNOWN, {
    details: lastLines(combinedOutput(result), 12),
  });
}
