// What the Vercel CLI 60.1.3 printed to the app in the simulated world, as the host handed it
// to the page: on Linux (tests/e2e/cli-outputs.e2e.ts), and on Windows under node.exe through
// npm's own vercel.cmd (tests/windows/real-vercel.windows.ts). The parsers must read both alike.
import { existsSync, readFileSync } from "node:fs";
import path from "node:path";
import type { ToolResult } from "../runner";

export const PLATFORMS = ["linux", "windows"] as const;
export type Platform = (typeof PLATFORMS)[number];

const FOLDERS: Readonly<Record<Platform, string>> = {
  linux: "ui-core/fixtures/vercel-60.1.3",
  windows: "ui-core/fixtures/vercel-60.1.3/windows",
};

export interface Recording {
  readonly command: string[];
  readonly result: ToolResult;
}

/** The recording `name` of `platform`; one that is missing fails the test that asks for it. */
export function recording(name: string, platform: Platform = "linux"): Recording {
  const file = path.join(process.cwd(), FOLDERS[platform], `${name}.json`);
  if (!existsSync(file)) throw new Error(`no ${platform} recording ${name}`);
  return JSON.parse(readFileSync(file, "utf8")) as Recording;
}

/** What the CLI answered in the recording `name` of `platform`. */
export function recorded(name: string, platform: Platform = "linux"): ToolResult {
  return recording(name, platform).result;
}

/** The value of `--meta KEY=…` in a recorded command line, or null. */
export function metaValue(command: readonly string[], key: string): string | null {
  const pair = command.find((arg, i) => command[i - 1] === "--meta" && arg.startsWith(`${key}=`));
  return pair === undefined ? null : pair.slice(key.length + 1);
}
