// Runs the real tools (from the private prefix that scripts/contract-tools.sh fills)
// and the end-to-end fakes the same way: a throwaway HOME, no colour, and every
// request sent to a closed local port, so nothing leaves this machine.
import { spawn } from "node:child_process";
import { mkdirSync, mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

export const repoRoot = fileURLToPath(new URL("../..", import.meta.url));
export const realToolsBin =
  process.env.VELARTO_CONTRACT_TOOLS ?? path.join(repoRoot, "build/contract-tools/bin");
export const fakesDir = path.join(repoRoot, "tests/e2e/fakes");
export const hostBuild = process.env.VELARTO_HOST_BUILD ?? path.join(repoRoot, "build");

/** A port nothing listens on: a request there fails at once, as without a connection. */
export const CLOSED_PORT_URL = "http://127.0.0.1:9";

export interface Output {
  stdout: string;
  stderr: string;
  code: number | null;
}

export function throwawayHome(): string {
  const home = mkdtempSync(path.join(tmpdir(), "velarto-contract-"));
  mkdirSync(path.join(home, ".config"), { recursive: true });
  return home;
}

interface RunOptions {
  home: string;
  cwd?: string;
  env?: Record<string, string>;
  input?: string;
  timeoutMs?: number;
}

/** Runs `program` through pipes (as the app does) and collects both streams. */
export function run(program: string, args: string[], options: RunOptions): Promise<Output> {
  return new Promise((resolve, reject) => {
    const child = spawn(program, args, {
      cwd: options.cwd ?? options.home,
      env: {
        PATH: `${realToolsBin}:/usr/local/bin:/usr/bin:/bin`,
        HOME: options.home,
        XDG_CONFIG_HOME: path.join(options.home, ".config"),
        XDG_DATA_HOME: path.join(options.home, ".local/share"),
        XDG_CACHE_HOME: path.join(options.home, ".cache"),
        LANG: "C.UTF-8",
        NO_COLOR: "1",
        GH_NO_UPDATE_NOTIFIER: "1",
        NO_UPDATE_NOTIFIER: "1",
        HTTPS_PROXY: CLOSED_PORT_URL,
        HTTP_PROXY: CLOSED_PORT_URL,
        https_proxy: CLOSED_PORT_URL,
        http_proxy: CLOSED_PORT_URL,
        ...options.env,
      },
      stdio: ["pipe", "pipe", "pipe"],
    });
    const out: Buffer[] = [];
    const err: Buffer[] = [];
    child.stdout.on("data", (chunk: Buffer) => out.push(chunk));
    child.stderr.on("data", (chunk: Buffer) => err.push(chunk));
    const timer = setTimeout(() => child.kill("SIGKILL"), options.timeoutMs ?? 60_000);
    child.on("error", reject);
    child.on("close", (code) => {
      clearTimeout(timer);
      resolve({
        stdout: Buffer.concat(out).toString("utf8"),
        stderr: Buffer.concat(err).toString("utf8"),
        code,
      });
    });
    child.stdin.end(options.input ?? "");
  });
}

export const realTool = (name: "gh" | "vercel") => path.join(realToolsBin, name);

/** Runs an end-to-end fake with its state folder. */
export function runFake(
  name: "gh" | "vercel" | "npm",
  args: string[],
  options: RunOptions & { state: string },
): Promise<Output> {
  return run(path.join(fakesDir, "bin", name), args, {
    ...options,
    env: { VELARTO_FAKE_STATE: options.state, VELARTO_FAKES: fakesDir, ...options.env },
  });
}

/** Runs `jobs` with at most `limit` at a time (each real Vercel CLI run waits ~15 s offline). */
export async function inBatches<T>(jobs: (() => Promise<T>)[], limit: number): Promise<T[]> {
  const results: T[] = new Array(jobs.length);
  let next = 0;
  await Promise.all(
    Array.from({ length: Math.min(limit, jobs.length) }, async () => {
      while (next < jobs.length) {
        const index = next++;
        results[index] = await jobs[index]();
      }
    }),
  );
  return results;
}

/** A ToolResult as the app's runner would build it from a finished run. */
export function asToolResult(output: Output) {
  return {
    success: output.code === 0,
    stdout: output.stdout.trim(),
    stderr: output.stderr.trim(),
    code: output.code,
    timedOut: false,
    spawnFailed: false,
  };
}
