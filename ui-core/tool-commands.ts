// Every command line the app gives gh and the Vercel CLI, in one place, so that each
// can be run through the real tool's own argument parser (the contract tests do).
// Users have many releases of both: a flag one release lacks makes it refuse the
// whole command before doing anything.
import { GITHUB_HOST } from "./constants";

export const GITHUB_LOGIN_SCOPES = "repo,read:org,gist,workflow";

export type GhAuthCommand = "login" | "logout";

/** The commands whose flags the app learns from the installed release's help. */
export type GhHelpCommand = GhAuthCommand | "repo-delete";

/** The scope `gh repo delete` needs, which the app's own login does not ask for. */
export const GITHUB_DELETE_SCOPE = "delete_repo";

/** What `gh repo list` reads of each repository: enough to know an app made from the template. */
export const REPO_LIST_FIELDS = "name,nameWithOwner,createdAt,templateRepository";

export const GH_COMMANDS = {
  version: () => ["--version"],
  authStatus: () => ["auth", "status"],
  authStatusOfHost: () => ["auth", "status", "--hostname", GITHUB_HOST],
  authHelp: (command: GhAuthCommand) => ["auth", command, "--help"],
  repoDeleteHelp: () => ["repo", "delete", "--help"],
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
  /**
   * The user with the answer's headers, whose X-OAuth-Scopes lists what the login may do: the
   * same header in every release, where `gh auth status` words it differently in each.
   */
  currentUserWithHeaders: () => ["api", "--hostname", GITHUB_HOST, "--include", "user"],
  /**
   * Adds `scopes` to the stored login through the same device flow as the login (every release
   * keeps the scopes the login already had).
   */
  authRefresh: (scopes: string) => [
    "auth",
    "refresh",
    "--hostname",
    GITHUB_HOST,
    "--scopes",
    scopes,
  ],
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
  /**
   * A repository as GitHub's REST API gives it (its numeric id, its name now, the template it
   * was made from): by "owner/name" (a renamed one answers under its new name) or by its id.
   */
  repoFacts: (ref: { readonly fullName: string } | { readonly id: string }) => [
    "api",
    "--hostname",
    GITHUB_HOST,
    "fullName" in ref ? `repos/${ref.fullName}` : `repositories/${ref.id}`,
  ],
  repoClone: (name: string, folder: string) => ["repo", "clone", name, folder],
  /** The signed-in user's own repositories (OWNER affiliation only), up to `limit`. */
  repoList: (limit: number) => [
    "repo",
    "list",
    "--json",
    REPO_LIST_FIELDS,
    "--limit",
    String(limit),
  ],
  /**
   * Through pipes gh refuses to delete without confirmation. `--yes` exists from 2.22; older
   * releases know only `--confirm`, which newer ones still take with a deprecation notice.
   */
  repoDelete: (fullName: string, known: ReadonlySet<string>) => [
    "repo",
    "delete",
    fullName,
    known.has("yes") ? "--yes" : "--confirm",
  ],
} as const satisfies Record<string, (...args: never[]) => string[]>;

// `vercel env add` is run by the host itself (the value travels on its standard input).
//
// Every command that looks at, makes or changes a project names its team with `--scope` (an
// id): without a terminal the CLI refuses to pick one of several teams, and without the flag
// it would follow whatever team `vercel switch` last chose.
const inTeam = (scope: string) => ["--scope", scope];

export const VERCEL_COMMANDS = {
  version: () => ["--version"],
  whoami: () => ["whoami"],
  login: () => ["login"],
  logout: () => ["logout"],
  /** The signed-in user (`defaultTeamId` is the personal team), as the API answers it. */
  currentUser: () => ["api", "/v2/user", "--raw"],
  /** The teams the user belongs to, each with the user's role in it. */
  teamList: () => ["api", "/v2/teams", "--raw"],
  /** `project`: a name (made when the team has none), or a project's id (60.x takes either). */
  link: (project: string, scope: string) => [
    "link",
    "--yes",
    "--project",
    project,
    ...inTeam(scope),
  ],
  /**
   * The project `name` in the team `scope`, the one `link --project` would take; 60.1.3
   * answers `There is no project for "NAME"` (exit 1) when there is none.
   */
  projectInspect: (name: string, scope: string) => [
    "project",
    "inspect",
    name,
    "--json",
    ...inTeam(scope),
  ],
  /** Stops Vercel's own deployments on push; the app deploys each publication itself. */
  gitDisconnect: (scope: string) => ["git", "disconnect", "--yes", ...inTeam(scope)],
  /** Each `KEY=VALUE` of `meta` travels as one `--meta` (read back by `ls --json`). */
  deploy: (scope: string, meta: readonly string[] = []) => [
    "deploy",
    "--prod",
    "--yes",
    ...meta.flatMap((pair) => ["--meta", pair]),
    ...inTeam(scope),
  ],
  inspect: (address: string, scope: string) => ["inspect", address, "--json", ...inTeam(scope)],
  buildLogs: (address: string, scope: string) => ["inspect", address, "--logs", ...inTeam(scope)],
  listProduction: (name: string, limit: number, scope: string) => [
    "ls",
    name,
    "--prod",
    "--json",
    "--limit",
    String(limit),
    ...inTeam(scope),
  ],
  /**
   * Run in a linked folder, 60.x lists the project of `.vercel/project.json` (its id, in its
   * team) rather than looking a name up: a rename on the account changes nothing. Without a
   * link it would list every project of the team.
   */
  listLinkedProduction: (limit: number, scope: string) => [
    "ls",
    "--prod",
    "--json",
    "--limit",
    String(limit),
    ...inTeam(scope),
  ],
  /**
   * The project with id `projectId` in the team `scope` (an id): the link's own, whatever the
   * CLI's current scope and whatever the project is called now.
   */
  projectInspectIn: (projectId: string, scope: string) => [
    "project",
    "inspect",
    projectId,
    "--json",
    ...inTeam(scope),
  ],
  /**
   * Removes the project `projectId` of the team `scope`. 60.1.3 takes no `--yes` here: it asks
   * "Are you sure?" on standard input.
   */
  projectRemove: (projectId: string, scope: string) => [
    "project",
    "rm",
    projectId,
    ...inTeam(scope),
  ],
  /** The team's projects, with their production address; `next` continues a listing. */
  projectList: (scope: string, limit: number, next?: number) => [
    "project",
    "ls",
    "--json",
    "--limit",
    String(limit),
    ...(next === undefined ? [] : ["--next", String(next)]),
    ...inTeam(scope),
  ],
  /**
   * The linked project's production variables into `file` (relative to the folder), over a file
   * the CLI made before without asking.
   */
  envPullProduction: (file: string, scope: string) => [
    "env",
    "pull",
    file,
    "--environment",
    "production",
    "--yes",
    ...inTeam(scope),
  ],
  rollback: (deployment: string, scope: string) => [
    "rollback",
    deployment,
    "--yes",
    ...inTeam(scope),
  ],
  promote: (deployment: string, scope: string) => [
    "promote",
    deployment,
    "--yes",
    ...inTeam(scope),
  ],
} as const satisfies Record<string, (...args: never[]) => string[]>;
