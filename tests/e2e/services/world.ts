// The real-CLI world: Debian's gh, the Vercel CLI 60.1.3 and git, talking through a
// loopback TLS proxy to a simulated GitHub and Vercel. Only the wrapper scripts it puts in a
// world's bin folder carry the proxy and CA settings, so the host itself (and anything else
// it starts) never sees them.
import { execFile } from "node:child_process";
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import type { World } from "../harness/app";
import { repoRoot } from "../harness/paths";
import { makeCertificates, SIMULATED_HOSTS } from "./certificates";
import { SimulatedGitHub } from "./github";
import { startProxy } from "./proxy";
import type { GitPush } from "./service";
import { SimulatedVercel } from "./vercel";

const contractTools = path.join(repoRoot, "build/contract-tools");
/** The real programs the wrappers start. */
export const REAL_GH = path.join(contractTools, "gh/usr/bin/gh");
export const REAL_VERCEL_ENTRY = path.join(contractTools, "vercel/node_modules/vercel/dist/vc.js");
const REAL_GIT = "/usr/bin/git";
/** node by its full path: a world may hold a fake `node` on its PATH. */
const REAL_NODE = "/usr/bin/node";

export interface RealCliWorldOptions {
  /** The GitHub user (default "octocat"). */
  githubLogin?: string;
  /** The Vercel user (default "ana-velarto"). */
  vercelUser?: string;
  /** The template repository (default "orvessa/velarto-template") and the folder of its files. */
  template?: { repository: string; folder: string };
}

export interface RealCliWorld {
  readonly github: SimulatedGitHub;
  readonly vercel: SimulatedVercel;
  /** What the real tools need to reach the simulated services; only the wrappers set it. */
  readonly env: Readonly<Record<string, string>>;
  /** Writes the gh, vercel and git wrappers into world.bin and both logins into its HOME. */
  install(world: World): void;
  /** Every request no service knew, and every connection the proxy refused. */
  unknownRequests(): string[];
  stop(): Promise<void>;
}

/** Whether the real tools are unpacked here (./scripts/contract-tools.sh). */
export function realToolsPresent(): boolean {
  return existsSync(REAL_GH) && existsSync(REAL_VERCEL_ENTRY);
}

export interface ToolResult {
  code: number;
  stdout: string;
  stderr: string;
}

/**
 * Runs a program of the world's bin folder as the host would: its HOME, its PATH only. `input`
 * goes to its standard input at once; `answer` is shown each piece of standard error and may
 * give a reply (a prompt's answer).
 */
export function runTool(
  world: World,
  program: string,
  args: string[],
  options: { cwd?: string; input?: string; answer?: (piece: string) => string | undefined } = {},
): Promise<ToolResult> {
  const env = {
    HOME: world.home,
    XDG_DATA_HOME: path.join(world.home, ".local/share"),
    XDG_CONFIG_HOME: path.join(world.home, ".config"),
    XDG_CACHE_HOME: path.join(world.home, ".cache"),
    PATH: `${world.bin}:${path.join(world.root, "sysbin")}`,
    LANG: "C.UTF-8",
    // A test must never wait on a password prompt of git's.
    GIT_TERMINAL_PROMPT: "0",
  };
  const { cwd = world.documents, input = "", answer } = options;
  return new Promise((resolve) => {
    const child = execFile(
      path.join(world.bin, program),
      args,
      { cwd, env },
      (error, stdout, stderr) => {
        const code = error ? (typeof error.code === "number" ? error.code : -1) : 0;
        resolve({ code, stdout, stderr });
      },
    );
    // A program that never reads its stdin may be gone before the input is written.
    child.stdin?.on("error", () => undefined);
    if (!answer) {
      child.stdin?.end(input);
      return;
    }
    child.stderr?.on("data", (piece: Buffer) => {
      const reply = answer(piece.toString("utf8"));
      if (reply !== undefined) child.stdin?.write(reply);
    });
  });
}

/** The Vercel CLI's global folder on Linux: XDG_DATA_HOME/com.vercel.cli. */
const vercelGlobalDir = (world: World) => path.join(world.home, ".local/share/com.vercel.cli");

/**
 * The team the Vercel CLI acts in when a command names none, as `vercel switch` leaves it:
 * `currentTeam` in its global config.json; null goes back to the user's default team.
 */
export function setVercelCurrentTeam(world: World, teamId: string | null): void {
  const file = path.join(vercelGlobalDir(world), "config.json");
  const config = JSON.parse(readFileSync(file, "utf8")) as Record<string, unknown>;
  if (teamId === null) delete config.currentTeam;
  else config.currentTeam = teamId;
  writeFileSync(file, `${JSON.stringify(config, null, 2)}\n`);
}

/** A value as one single-quoted shell word. */
function shellWord(value: string): string {
  return `'${value.replace(/'/g, `'\\''`)}'`;
}

function writeWrapper(file: string, env: Record<string, string>, command: string[]): void {
  const lines = [
    "#!/bin/sh",
    "# Made by the end-to-end tests: the real tool, pointed at the simulated services.",
    ...Object.entries(env).map(([name, value]) => `export ${name}=${shellWord(value)}`),
    `exec ${command.map(shellWord).join(" ")} "$@"`,
    "",
  ];
  writeFileSync(file, lines.join("\n"));
  chmodSync(file, 0o755);
}

/** Writes a file only its owner can read: both files hold a login token. */
function writeSecret(file: string, text: string): void {
  mkdirSync(path.dirname(file), { recursive: true, mode: 0o700 });
  writeFileSync(file, text, { mode: 0o600 });
  chmodSync(file, 0o600);
}

export async function startRealCliWorld(options: RealCliWorldOptions = {}): Promise<RealCliWorld> {
  if (!realToolsPresent())
    throw new Error(`The real gh and Vercel CLI are missing: run ./scripts/contract-tools.sh`);
  const certificates = await makeCertificates(SIMULATED_HOSTS);
  const vercel = new SimulatedVercel({
    user: options.vercelUser ?? "ana-velarto",
    canSeeRepository: (repository: string) => github.hasRepository(repository),
  });
  const github = new SimulatedGitHub({
    login: options.githubLogin ?? "octocat",
    template: options.template ?? {
      repository: "orvessa/velarto-template",
      folder: path.join(repoRoot, "tests/e2e/fixtures/template"),
    },
    // A push to GitHub is what starts a Git-triggered deployment on Vercel.
    onPush: (push: GitPush) => vercel.gitPush(push),
  });
  try {
    await github.ready;
  } catch (error) {
    github.stop();
    vercel.stop();
    certificates.remove();
    throw error;
  }
  const proxy = await startProxy(certificates, [github, vercel]);
  const env: Record<string, string> = {
    HTTPS_PROXY: proxy.url,
    https_proxy: proxy.url,
    NO_PROXY: "127.0.0.1,localhost",
    no_proxy: "127.0.0.1,localhost",
    // The run's own CA, for gh (Go reads SSL_CERT_FILE), git (GIT_SSL_CAINFO) and the Vercel
    // CLI (node adds NODE_EXTRA_CA_CERTS to its own roots): the proxy's leaf is signed by it.
    SSL_CERT_FILE: certificates.caFile,
    GIT_SSL_CAINFO: certificates.caFile,
    NODE_EXTRA_CA_CERTS: certificates.caFile,
    // Both update checks would go to the internet (the Vercel CLI's straight to npm).
    NO_UPDATE_NOTIFIER: "1",
    GH_NO_UPDATE_NOTIFIER: "1",
  };

  return {
    github,
    vercel,
    env,
    install(world: World) {
      writeWrapper(path.join(world.bin, "gh"), env, [REAL_GH]);
      writeWrapper(path.join(world.bin, "git"), env, [REAL_GIT]);
      writeWrapper(path.join(world.bin, "vercel"), env, [REAL_NODE, REAL_VERCEL_ENTRY]);
      // gh 2.23 keeps its login in hosts.yml (no keyring yet), under XDG_CONFIG_HOME/gh.
      writeSecret(
        path.join(world.home, ".config/gh/hosts.yml"),
        [
          "github.com:",
          `    user: ${github.login}`,
          `    oauth_token: ${github.token}`,
          "    git_protocol: https",
          "",
        ].join("\n"),
      );
      const vercelDir = vercelGlobalDir(world);
      const docs = "https://vercel.com/docs/projects/project-configuration/global-configuration";
      writeSecret(
        path.join(vercelDir, "auth.json"),
        `${JSON.stringify(
          {
            "// Note": "This is your Vercel credentials file. DO NOT SHARE!",
            "// Docs": `${docs}#auth.json`,
            token: vercel.token,
          },
          null,
          2,
        )}\n`,
      );
      // Telemetry would go to telemetry.vercel.com, a host no service here simulates.
      writeFileSync(
        path.join(vercelDir, "config.json"),
        `${JSON.stringify(
          {
            "// Note":
              "This is your Vercel config file. For more information see the global configuration documentation.",
            "// Docs": `${docs}#config.json`,
            telemetry: { enabled: false },
          },
          null,
          2,
        )}\n`,
      );
    },
    unknownRequests: () => [...proxy.refused, ...github.unknown, ...vercel.unknown],
    async stop() {
      await proxy.stop();
      github.stop();
      vercel.stop();
      certificates.remove();
    },
  };
}
