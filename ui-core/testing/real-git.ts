// Real git in real temporary folders for the core's unit tests: an app's folder cloned from
// a bare "GitHub" repository, git run for real, every other tool scripted, and the host's
// file and path services answered from the disk. What git does at the edges (a rebase stopped
// at a conflict, a detached HEAD, a file git ignores) is then git's own, not a script's guess.
import { execFileSync, spawnSync } from "node:child_process";
import {
  mkdirSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  rmSync,
  statSync,
  writeFileSync,
} from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import type { ToolResult, ToolRunOptions } from "../runner";
import { ScriptedTools } from "../setup/testing/scripted-tools";
import { installFakeHost, type FakeHost } from "./fake-host";

// Git must not read the machine's or the user's settings, nor ask anything.
const GIT_ENV = {
  GIT_CONFIG_NOSYSTEM: "1",
  GIT_CONFIG_GLOBAL: "/dev/null",
  GIT_TERMINAL_PROMPT: "0",
  GIT_AUTHOR_DATE: "2026-12-14T10:00:00Z",
  GIT_COMMITTER_DATE: "2026-12-14T10:00:00Z",
};

function runGit(args: readonly string[], cwd: string, env: Record<string, string> = {}) {
  return spawnSync("git", args, {
    cwd,
    encoding: "utf8",
    env: { ...process.env, ...GIT_ENV, ...env },
  });
}

export interface GitWorld {
  /** The app's folder (a clone tracking origin/main). */
  readonly folder: string;
  /** The bare repository standing in for GitHub. */
  readonly origin: string;
  readonly tools: ScriptedTools;
  readonly host: FakeHost;
  /** Runs git in `cwd` (the folder by default) and returns its trimmed output; throws on failure. */
  git(args: readonly string[], cwd?: string): string;
  /** Writes a file of the folder (directories made as needed). */
  write(file: string, text: string): void;
  read(file: string): string;
  /** Commits everything in the folder and returns the commit. */
  commit(message: string): string;
  /** A second clone, to make GitHub move ahead of the folder. */
  otherClone(): string;
  /** Every tool call's line, git's and the scripted ones alike. */
  readonly lines: string[];
  remove(): void;
}

/**
 * An app's folder with one commit on main, pushed to its "GitHub" (origin). `runTool` (mocked
 * by the test) should call `world.run`. The host double answers the path and file services.
 */
export function gitWorld(): GitWorld & {
  run: (
    id: string,
    args: string[],
    folder: string | null,
    options?: ToolRunOptions,
  ) => Promise<ToolResult>;
} {
  const root = mkdtempSync(path.join(tmpdir(), "velarto-git-"));
  const origin = path.join(root, "github", "app.git");
  const folder = path.join(root, "Documents", "VelartoProjects", "app");
  mkdirSync(origin, { recursive: true });
  const must = (args: readonly string[], cwd: string) => {
    const done = runGit(args, cwd);
    if (done.status !== 0) throw new Error(`git ${args.join(" ")}: ${done.stderr}`);
    return done.stdout.trim();
  };
  must(["init", "--quiet", "--bare", "-b", "main"], origin);
  must(["clone", "--quiet", origin, folder], root);
  for (const [key, value] of [
    ["user.name", "ana"],
    ["user.email", "ana@users.noreply.github.com"],
  ]) {
    must(["config", key, value], folder);
  }
  const write = (file: string, text: string) => {
    const target = path.join(folder, file);
    mkdirSync(path.dirname(target), { recursive: true });
    writeFileSync(target, text);
  };
  write(".gitignore", "node_modules/\n.env*.local\n.vercel\n");
  write("app/page.tsx", "export default function Page() { return 'bolo'; }\n");
  must(["add", "--all"], folder);
  must(["commit", "--quiet", "-m", "Primeira versão"], folder);
  must(["push", "--quiet", "-u", "origin", "main"], folder);

  const tools = new ScriptedTools();
  const lines: string[] = [];
  const run = async (
    id: string,
    args: string[],
    cwd: string | null,
    options: ToolRunOptions = {},
  ): Promise<ToolResult> => {
    if (id !== "git") {
      lines.push([id, ...args].join(" "));
      return tools.run(id, args, cwd, options);
    }
    lines.push(["git", ...args].join(" "));
    const done = runGit(args, cwd ?? root, options.env);
    return {
      success: done.status === 0,
      stdout: done.stdout,
      stderr: done.stderr,
      code: done.status,
      timedOut: false,
      spawnFailed: false,
    };
  };

  const host = installFakeHost();
  host.handle("path.join", ({ parts }) => path.join(...(parts as string[])));
  host.handle("path.resolve", ({ parts }) => path.resolve(...(parts as string[])));
  host.handle("fs.exists", ({ path: p }) => {
    try {
      statSync(p as string);
      return true;
    } catch {
      return false;
    }
  });
  host.handle("fs.mkdir", ({ path: p }) => void mkdirSync(p as string, { recursive: true }));
  host.handle("fs.readTextFile", ({ path: p }) => readFileSync(p as string, "utf8"));
  host.handle("fs.writeTextFile", ({ path: p, contents }) =>
    writeFileSync(p as string, contents as string),
  );
  host.handle("fs.readDir", ({ path: p }) =>
    readdirSync(p as string, { withFileTypes: true }).map((entry) => ({
      name: entry.name,
      isDirectory: entry.isDirectory(),
      isFile: entry.isFile(),
      isSymlink: entry.isSymbolicLink(),
      ...(entry.isFile() ? { size: statSync(path.join(p as string, entry.name)).size } : {}),
    })),
  );

  return {
    folder,
    origin,
    tools,
    host,
    lines,
    run,
    git: (args, cwd = folder) => must(args, cwd),
    write,
    read: (file) => readFileSync(path.join(folder, file), "utf8"),
    commit: (message) => {
      must(["add", "--all"], folder);
      must(["commit", "--quiet", "-m", message], folder);
      return must(["rev-parse", "HEAD"], folder);
    },
    otherClone: () => {
      const other = path.join(root, `other-${Math.random().toString(36).slice(2)}`);
      execFileSync("git", ["clone", "--quiet", origin, other], {
        env: { ...process.env, ...GIT_ENV },
      });
      must(["config", "user.name", "site"], other);
      must(["config", "user.email", "site@example.com"], other);
      return other;
    },
    remove: () => {
      host.uninstall();
      rmSync(root, { recursive: true, force: true });
    },
  };
}
