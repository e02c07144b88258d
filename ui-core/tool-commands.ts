// Every command line the app gives gh and the Vercel CLI, in one place, so that each
// can be run through the real tool's own argument parser (the contract tests do).
// Users have many releases of both: a flag one release lacks makes it refuse the
// whole command before doing anything.
import { GITHUB_HOST } from "./constants";

export const GITHUB_LOGIN_SCOPES = "repo,read:org,gist,workflow";

export type GhAuthCommand = "login" | "logout";

export const GH_COMMANDS = {
  version: () => ["--version"],
  authStatus: () => ["auth", "status"],
  authStatusOfHost: () => ["auth", "status", "--hostname", GITHUB_HOST],
  authHelp: (command: GhAuthCommand) => ["auth", command, "--help"],
  /**
   * The device login through pipes. `--clipboard` (releases from September 2025) copies the
   * code for the user; `--skip-ssh-key` (2.48 and newer) is not needed with the HTTPS
   * protocol, with which older releases ask nothing about SSH either. Only flags that the
   * release lists are passed.
   */
  login: (known: ReadonlySet<string>) => [
    "auth",
    "login",
    "--hostname",
    GITHUB_HOST,
    "--git-protocol",
    "https",
    "--web",
    ...(known.has("clipboard") ? ["--clipboard"] : []),
    ...(known.has("skip-ssh-key") ? ["--skip-ssh-key"] : []),
    "--scopes",
    GITHUB_LOGIN_SCOPES,
  ],
  /** `--user` exists from 2.40; before it a host had one account, which logout removes. */
  logout: (known: ReadonlySet<string>, account?: string) => [
    "auth",
    "logout",
    "--hostname",
    GITHUB_HOST,
    ...(account && known.has("user") ? ["--user", account] : []),
  ],
  setupGit: () => ["auth", "setup-git", "--hostname", GITHUB_HOST],
  gitProtocol: () => ["config", "set", "git_protocol", "https", "--host", GITHUB_HOST],
  currentUser: () => ["api", "--hostname", GITHUB_HOST, "user"],
  repoCreate: (name: string, template: string) => [
    "repo",
    "create",
    name,
    "--template",
    template,
    "--private",
    "--clone",
  ],
  repoView: (name: string) => ["repo", "view", name, "--json", "name"],
  repoClone: (name: string, folder: string) => ["repo", "clone", name, folder],
} as const satisfies Record<string, (...args: never[]) => string[]>;

// `vercel env add` is run by the host itself (the value travels on its standard input).
export const VERCEL_COMMANDS = {
  version: () => ["--version"],
  whoami: () => ["whoami"],
  login: () => ["login"],
  logout: () => ["logout"],
  link: (name: string) => ["link", "--yes", "--project", name],
  /**
   * The project `name` in the current scope, the one `link --project` would take; 60.1.3
   * answers `There is no project for "NAME"` (exit 1) when there is none.
   */
  projectInspect: (name: string) => ["project", "inspect", name, "--json"],
  /** Stops Vercel's own deployments on push; the app deploys each publication itself. */
  gitDisconnect: () => ["git", "disconnect", "--yes"],
  /** Each `KEY=VALUE` of `meta` travels as one `--meta` (read back by `ls --json`). */
  deploy: (meta: readonly string[] = []) => [
    "deploy",
    "--prod",
    "--yes",
    ...meta.flatMap((pair) => ["--meta", pair]),
  ],
  inspect: (address: string) => ["inspect", address, "--json"],
  buildLogs: (address: string) => ["inspect", address, "--logs"],
  listProduction: (name: string, limit: number) => [
    "ls",
    name,
    "--prod",
    "--json",
    "--limit",
    String(limit),
  ],
  /**
   * Run in a linked folder, 60.x lists the project of `.vercel/project.json` (its id, in its
   * team) rather than looking a name up in the current team: a rename or `vercel switch` on
   * the account changes nothing. Without a link it would list every project of the team.
   */
  listLinkedProduction: (limit: number) => ["ls", "--prod", "--json", "--limit", String(limit)],
  rollback: (deployment: string) => ["rollback", deployment, "--yes"],
  promote: (deployment: string) => ["promote", deployment, "--yes"],
} as const satisfies Record<string, (...args: never[]) => string[]>;
