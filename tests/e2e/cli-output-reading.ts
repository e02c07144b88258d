// What the app makes of a recorded output of the Vercel CLI: the facts its parsers rely
// on, without the ids and times that differ from run to run. Read by the tests that check
// the recordings in ui-core/fixtures still say what the CLI says now, on Linux and Windows.
import { classifyVercelFailure } from "../../ui-core/classify";
import type { ToolResult } from "../../ui-core/runner";
import {
  aliasAddress,
  buildLogOnce,
  deploymentAddress,
  readDeploymentList,
} from "../../ui-core/vercel-output";

/** The build log of a failing Next.js build, with words that name no real cause. */
export const FAILING_BUILD_LOG = [
  "Failed to compile.",
  "./app/page.tsx:12:9",
  "Type error: Block-scoped variable 'total' used before its declaration.",
  'Error occurred prerendering page "/". Read more: https://nextjs.org/docs/messages/prerender-error',
  "TypeError: fetch failed",
  "    at async Page (/vercel/path0/.next/server/app/page.js:1:2345)",
];

export interface Recording {
  readonly command: string[];
  readonly result: ToolResult;
}

function inspectedShape(stdout: string) {
  try {
    const read = JSON.parse(stdout) as Record<string, unknown>;
    return { readyState: read.readyState, keys: Object.keys(read).sort() };
  } catch {
    return null;
  }
}

/** What the app makes of a recording: the facts that its parsers rely on. */
export function reading(recording: Recording) {
  const { result } = recording;
  const failure = result.success
    ? null
    : classifyVercelFailure(4, result, "A publicação na Vercel falhou.");
  return {
    // Deployment hashes and team ids are new in every run.
    command: recording.command.map((arg) =>
      arg.replace(/-[a-z0-9]{9}-/, "-XXXXXXXXX-").replace(/^team_[A-Za-z0-9]+$/, "team_X"),
    ),
    code: result.code,
    alias: aliasAddress(result.stderr)?.replace(/-[a-z0-9]{4}\.vercel\.app$/, "-XXXX.vercel.app"),
    deployment: deploymentAddress(result.stdout)?.replace(/-[a-z0-9]{9}-/, "-XXXXXXXXX-"),
    message: failure?.message ?? null,
    action: failure?.action ?? null,
    buildLogEnd: failure
      ? buildLogOnce(result.stderr)
          .slice(-2)
          .map((line) => line.replace(/-[a-z0-9]{9}-/, "-XXXXXXXXX-"))
      : null,
    // The structured answers: their shape, not their ids and times.
    listed: readDeploymentList(result.stdout)?.map((d) => [d.state, Object.keys(d.meta).sort()]),
    inspected: inspectedShape(result.stdout),
  };
}
