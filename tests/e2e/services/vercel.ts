// Vercel as the real Vercel CLI 60.1.3 meets it: the account, its own Hobby team and the other
// teams it belongs to, projects (each in one team, listed, removed) and their Git connection and
// variables, deployments with uploads, a build whose log the CLI relays, production aliases,
// rollbacks and promotions, and deployments started by a push to the connected GitHub repository.
// Written from Vercel's public REST API documentation and the requests 60.1.3 makes; whatever it
// does not know is answered 501 and recorded, so a new call of the CLI fails a test instead of
// being answered by a guess.
import { createHash, randomBytes } from "node:crypto";
import type { ServerResponse } from "node:http";
import {
  buildLog,
  BUILD_FAILED_MESSAGE,
  type BuildLogLine,
  type BuildSource,
} from "./vercel-build-log";
import {
  deploymentHash,
  domainSuffix,
  newEnvironmentVariableId,
  newId,
  newToken,
  newUserId,
} from "./vercel-ids";
import type { GitPush, ServiceRequest, SimulatedService } from "./service";

export interface SimulatedVercelOptions {
  /** The account's user name. */
  user: string;
  /** Whether the account's GitHub connection reaches "owner/name". */
  canSeeRepository: (repository: string) => boolean;
}

/** How the API refuses to connect a repository (both are real answers of POST …/link). */
export type GitConnectionRefusal = "github-app-missing" | "login-connection-missing";

export type DeploymentState = "QUEUED" | "BUILDING" | "READY" | "ERROR" | "CANCELED";

export interface EnvironmentVariable {
  readonly id: string;
  readonly key: string;
  value: string;
  type: "plain" | "encrypted" | "sensitive";
  target: string[];
  readonly createdAt: number;
  updatedAt: number;
}

export interface GitConnection {
  readonly type: "github";
  /** "owner/name" as the CLI sent it. */
  readonly repository: string;
  readonly productionBranch: string;
  readonly createdAt: number;
}

/** What the user is in a team, as `membership.role` reports it. */
export type TeamRole = "OWNER" | "MEMBER";

export interface VercelTeam {
  readonly id: string;
  readonly slug: string;
  readonly name: string;
  readonly createdAt: number;
  readonly role: TeamRole;
  /** The user's own team is Hobby; only a Pro team can have other members. */
  readonly plan: "hobby" | "pro";
  /** False once the user was removed from it: the API refuses every request scoped to it. */
  member: boolean;
}

export interface VercelProject {
  readonly id: string;
  /** The team that owns it; a name is unique only within its team. */
  readonly teamId: string;
  readonly name: string;
  readonly createdAt: number;
  updatedAt: number;
  readonly env: EnvironmentVariable[];
  git: GitConnection | null;
  /**
   * NAME.vercel.app, or NAME-xxxx.vercel.app when that was taken; chosen at the first
   * production build.
   */
  productionDomain: string | null;
  /** The ids of the deployments that took the production domains, in the order they took them. */
  readonly productionHistory: string[];
  /**
   * False after a rollback: new production deployments no longer take the production domains
   * until one is promoted.
   */
  autoAssignProductionDomains: boolean;
  lastAliasRequest: AliasRequest | null;
}

export interface AliasRequest {
  readonly type: "rollback" | "promote";
  readonly fromDeploymentId: string | null;
  readonly toDeploymentId: string;
  readonly requestedAt: number;
  readonly jobStatus: "succeeded";
}

export interface BuildEvent {
  readonly type: BuildLogLine["type"];
  readonly level?: "error";
  readonly text: string;
  readonly created: number;
  readonly serial: number;
}

export interface VercelDeployment {
  readonly id: string;
  /** Its own address, without scheme: NAME-<9 random>-TEAM.vercel.app. */
  readonly url: string;
  readonly name: string;
  readonly projectId: string;
  readonly target: "production" | null;
  readonly source: "cli" | "git";
  readonly meta: Readonly<Record<string, string>>;
  readonly createdAt: number;
  state: DeploymentState;
  buildingAt: number | null;
  readyAt: number | null;
  /**
   * The addresses it was given when it became ready (production ones only when it took them).
   * As in the API, this stays as it was: which deployment an alias serves now is servedBy's.
   */
  alias: string[];
  aliasAssigned: number | null;
  errorMessage: string | null;
  readonly events: BuildEvent[];
  readonly gitSource: { repository: string; ref: string; sha: string } | null;
  /** Uploaded path → sha of the files it was made of (empty for Git deployments). */
  readonly files: ReadonlyMap<string, string>;
}

/** `team` is the request's scope: its teamId or slug, else the user's default team. */
type Handler = (
  request: ServiceRequest,
  response: ServerResponse,
  params: string[],
  team: VercelTeam,
) => void;

interface Route {
  readonly method: string;
  readonly path: RegExp;
  readonly handler: Handler;
}

class ApiError extends Error {
  constructor(
    readonly status: number,
    readonly code: string,
    message: string,
    readonly extra: Record<string, unknown> = {},
  ) {
    super(message);
  }
}

const json = (response: ServerResponse, status: number, body: unknown) => {
  const text = JSON.stringify(body);
  response.writeHead(status, {
    "Content-Type": "application/json; charset=utf-8",
    "Content-Length": Buffer.byteLength(text),
  });
  response.end(text);
};

const notFound = (what: string) => new ApiError(404, "not_found", `${what} not found`);

/** The CLI sends files keyed by the sha1 of their content, in hex. */
const sha1 = (data: Buffer) => createHash("sha1").update(data).digest("hex");

/** "owner/name" of a GitHub remote the CLI sent in gitMetadata, if it is one. */
function repositoryOfRemote(remoteUrl: unknown): string | null {
  if (typeof remoteUrl !== "string") return null;
  const match = /github\.com[/:]([^/]+)\/([^/]+?)(?:\.git)?\/?$/.exec(remoteUrl);
  return match ? `${match[1]}/${match[2]}` : null;
}

export class SimulatedVercel implements SimulatedService {
  readonly hosts = ["api.vercel.com", "vercel.com"];
  readonly unknown: string[] = [];
  /** Every request received, as "METHOD host/path?query", in order. */
  readonly requests: string[] = [];
  /** The token `vercel login` would have stored; the only one the API accepts. */
  readonly token = newToken();
  readonly user: { readonly id: string; readonly username: string; readonly email: string };
  /**
   * The default team Vercel gives a Hobby account (the user's defaultTeamId); a request scoped
   * to no team is this one's.
   */
  readonly team: VercelTeam;

  /** How long a build takes from start to READY or ERROR. */
  buildMilliseconds = 1500;
  /** The token was revoked: every request is answered as the API answers an invalid token. */
  tokenRevoked = false;
  /** Requests whose "METHOD host/path" matches are answered as during an outage (503). */
  outage: RegExp | null = null;
  /** Every project removed through the API (its name), in order. */
  readonly removed: string[] = [];
  /** When set, every Git connection is refused this way, whatever the repository. */
  gitConnectionRefusal: GitConnectionRefusal | null = null;
  /** Addresses under vercel.app that belong to someone else, e.g. "my-site.vercel.app". */
  readonly takenDomains = new Set<string>();
  /** Project name (in any team) → what its `next build` prints before failing, every build. */
  readonly failingProjects = new Map<string, readonly string[]>();
  /** When set, a deployment's build log is refused as the API refuses a caller it will not serve. */
  logsRefused = false;

  private readonly canSeeRepository: (repository: string) => boolean;
  /** Every team the user is or was in, the default one first. */
  private readonly teamList: VercelTeam[] = [];
  private readonly projectList: VercelProject[] = [];
  private readonly deploymentList: VercelDeployment[] = [];
  /** Every alias → the id of the deployment it serves. */
  private readonly aliasTargets = new Map<string, string>();
  private readonly uploads = new Map<string, Buffer>();
  private readonly listeners = new Map<string, Set<(event: BuildEvent | null) => void>>();
  private readonly timers = new Set<NodeJS.Timeout>();
  /** The builds under way, each resolved when its deployment is READY or ERROR. */
  private readonly builds = new Set<Promise<void>>();
  private nextBuildFailure: { project: string | null; lines: readonly string[] } | null = null;
  private readonly failures: { matcher: string | RegExp; status: number }[] = [];
  private nextSerial = 1;
  private readonly routes: Route[];

  constructor(options: SimulatedVercelOptions) {
    this.canSeeRepository = options.canSeeRepository;
    this.user = {
      id: newUserId(),
      username: options.user,
      email: `${options.user}@example.com`,
    };
    this.team = {
      id: newId("team", 24),
      slug: `${options.user}s-projects`,
      name: `${options.user}'s projects`,
      createdAt: Date.now(),
      role: "OWNER",
      plan: "hobby",
      member: true,
    };
    this.teamList.push(this.team);
    this.routes = [
      { method: "GET", path: /^\/v2\/user$/, handler: (_q, r) => this.getUser(r) },
      { method: "GET", path: /^\/v[12]\/teams$/, handler: (q, r) => this.listTeams(q, r) },
      {
        method: "GET",
        path: /^\/(?:v[12]\/)?teams\/([^/]+)$/,
        handler: (_q, r, p) => this.getTeam(r, p),
      },
      {
        method: "POST",
        path: /^\/v(?:1|9|11)\/projects$/,
        handler: (q, r, _p, t) => this.createProject(q, r, t),
      },
      {
        method: "GET",
        path: /^\/v\d+\/projects$/,
        handler: (q, r, _p, t) => this.listProjects(q, r, t),
      },
      {
        method: "GET",
        path: /^\/v\d+\/projects\/([^/]+)$/,
        handler: (_q, r, p, t) => this.getProject(r, p, t),
      },
      {
        method: "DELETE",
        path: /^\/v\d+\/projects\/([^/]+)$/,
        handler: (_q, r, p, t) => this.removeProject(r, p, t),
      },
      {
        method: "POST",
        path: /^\/v9\/projects\/([^/]+)\/link$/,
        handler: (q, r, p, t) => this.connectGit(q, r, p, t),
      },
      {
        method: "DELETE",
        path: /^\/v9\/projects\/([^/]+)\/link$/,
        handler: (_q, r, p, t) => this.disconnectGit(r, p, t),
      },
      {
        method: "POST",
        path: /^\/v10\/projects\/([^/]+)\/env$/,
        handler: (q, r, p, t) => this.addEnv(q, r, p, t),
      },
      {
        method: "GET",
        path: /^\/v10\/projects\/([^/]+)\/env$/,
        handler: (q, r, p, t) => this.listEnv(q, r, p, t),
      },
      {
        method: "GET",
        path: /^\/(?:v\d+\/)?projects\/([^/]+)\/custom-environments$/,
        handler: (_q, r, p, t) => this.customEnvironments(r, p, t),
      },
      {
        method: "GET",
        path: /^\/v3\/env\/pull\/([^/]+)(?:\/([^/]+))?$/,
        handler: (_q, r, p, t) => this.pullEnv(r, p, t),
      },
      {
        method: "POST",
        path: /^\/v13\/deployments$/,
        handler: (q, r, _p, t) => this.createDeployment(q, r, t),
      },
      {
        method: "GET",
        path: /^\/v13\/deployments\/([^/]+)$/,
        handler: (_q, r, p, t) => this.getDeployment(r, p, t),
      },
      {
        method: "GET",
        path: /^\/v11\/deployments\/([^/]+)\/builds$/,
        handler: (_q, r, p, t) => this.listBuilds(r, p, t),
      },
      { method: "POST", path: /^\/v2\/files$/, handler: (q, r) => this.uploadFile(q, r) },
      {
        method: "GET",
        path: /^\/v3\/(?:now\/)?deployments\/([^/]+)\/events$/,
        handler: (q, r, p, t) => this.streamEvents(q, r, p, t),
      },
      {
        method: "GET",
        path: /^\/v6\/deployments$/,
        handler: (q, r, _p, t) => this.listDeployments(q, r, t),
      },
      {
        method: "POST",
        path: /^\/v9\/projects\/([^/]+)\/rollback\/([^/]+)$/,
        handler: (_q, r, p, t) => this.rollback(r, p, t),
      },
      {
        method: "POST",
        path: /^\/v10\/projects\/([^/]+)\/promote\/([^/]+)$/,
        handler: (_q, r, p, t) => this.promote(r, p, t),
      },
    ];
  }

  // ---- What tests read and set -------------------------------------------------------------

  /** Every project of every team. */
  get projects(): readonly VercelProject[] {
    return this.projectList;
  }

  /** The teams the user belongs to now, the default one first. */
  get teams(): readonly VercelTeam[] {
    return this.teamList.filter((team) => team.member);
  }

  /**
   * Another team the user was made a member of (a client's, a workplace's). Such a team is Pro:
   * a Hobby team has no other members.
   */
  addTeam(options: { slug: string; name?: string; role?: TeamRole }): VercelTeam {
    if (this.teamList.some((team) => team.slug === options.slug))
      throw new Error(`a team ${options.slug} exists already`);
    const team: VercelTeam = {
      id: newId("team", 24),
      slug: options.slug,
      name: options.name ?? options.slug,
      // Strictly after the last one, so a page of teams "until" a time cuts between two.
      createdAt: Math.max(Date.now(), (this.teamList.at(-1)?.createdAt ?? 0) + 1),
      role: options.role ?? "MEMBER",
      plan: "pro",
      member: true,
    };
    this.teamList.push(team);
    return team;
  }

  /**
   * The user is removed from the team (or the team is deleted): it leaves the user's list and
   * every request scoped to it is refused. Its projects stay, out of the user's reach.
   */
  removeMembership(teamId: string): void {
    if (teamId === this.team.id) throw new Error("the user's own team cannot be left");
    const team = this.teamList.find((t) => t.id === teamId);
    if (!team) throw new Error(`no team ${teamId}`);
    team.member = false;
  }

  /** The projects of one team (default: the user's own). */
  projectsIn(teamId: string = this.team.id): VercelProject[] {
    return this.projectList.filter((project) => project.teamId === teamId);
  }

  /** Every deployment, oldest first. */
  get deployments(): readonly VercelDeployment[] {
    return this.deploymentList;
  }

  /** The project of that name in a team (default: the user's own). */
  project(name: string, teamId: string = this.team.id): VercelProject | undefined {
    return this.projectList.find((project) => project.name === name && project.teamId === teamId);
  }

  /** The deployments of the project of that name in a team (default: the user's own). */
  deploymentsOf(projectName: string, teamId: string = this.team.id): VercelDeployment[] {
    const project = this.project(projectName, teamId);
    return this.deploymentList.filter((deployment) => deployment.projectId === project?.id);
  }

  /** The deployment an alias (e.g. "my-site.vercel.app") serves now. */
  servedBy(alias: string): VercelDeployment | undefined {
    const id = this.aliasTargets.get(alias);
    return this.deploymentList.find((deployment) => deployment.id === id);
  }

  /** Every alias and the id of the deployment it serves. */
  get aliases(): ReadonlyMap<string, string> {
    return this.aliasTargets;
  }

  /**
   * A project a team holds before the test acts (so its name is taken there): connected to the
   * GitHub repository `repository`, with production variables, and serving one production
   * deployment of that repository's `main` at its domain. The team is the user's own unless
   * `teamId` names another.
   */
  async seedProject(
    name: string,
    options: {
      repository: string;
      env: Readonly<Record<string, string>>;
      sha: string;
      teamId?: string;
    },
  ): Promise<VercelProject> {
    const project = this.addProject(name, this.memberTeam(options.teamId));
    const now = Date.now();
    project.git = {
      type: "github",
      repository: options.repository,
      productionBranch: "main",
      createdAt: now,
    };
    for (const [key, value] of Object.entries(options.env)) {
      project.env.push({
        id: newEnvironmentVariableId(),
        key,
        value,
        type: "encrypted",
        target: ["production"],
        createdAt: now,
        updatedAt: now,
      });
    }
    this.gitPush({
      repository: options.repository,
      branch: "main",
      sha: options.sha,
      message: "Primeira versão",
    });
    await this.settled();
    return project;
  }

  /**
   * The next `times` requests matching `matcher` ("DELETE /v2/projects/prj_…", or a pattern
   * of "METHOD /path") are answered `status` with the API's error body, as during an outage.
   * The CLI sends a request that got a 5xx answer up to four times in all.
   */
  failNext(matcher: string | RegExp, times = 1, status = 500): void {
    for (let i = 0; i < times; i++) this.failures.push({ matcher, status });
  }

  /** A project a team (default: the user's own) holds before the test acts, never deployed. */
  seedUndeployedProject(name: string, teamId?: string): VercelProject {
    return this.addProject(name, this.memberTeam(teamId));
  }

  /** The next build (of that project, if named) fails, its `next build` printing these lines. */
  failNextBuild(lines: readonly string[], project: string | null = null): void {
    this.nextBuildFailure = { project, lines };
  }

  /** The project renamed on Vercel's site: its id, domains and deployments stay. */
  renameProject(from: string, to: string, teamId: string = this.team.id): void {
    const project = this.project(from, teamId);
    if (!project) throw new Error(`no project ${from}`);
    (project as { name: string }).name = to;
  }

  /**
   * Cancels a deployment still queued or building, as a user does on Vercel's site: it ends
   * CANCELED, serves nothing, and its log followers are let go.
   */
  cancel(id: string): void {
    const deployment = this.findDeployment(id);
    if (deployment.state !== "QUEUED" && deployment.state !== "BUILDING") {
      throw new Error(`${id} is ${deployment.state}, not building`);
    }
    deployment.state = "CANCELED";
    deployment.readyAt = Date.now();
    this.finishEvents(deployment);
  }

  /** Resolves once no build is under way, so a test reads settled state. */
  async settled(): Promise<void> {
    while (this.builds.size > 0) await Promise.all(this.builds);
  }

  /** A push reached GitHub: each project connected to that repository, in any team, deploys it. */
  gitPush(push: GitPush): void {
    for (const project of this.projectList) {
      if (project.git?.repository.toLowerCase() !== push.repository.toLowerCase()) continue;
      const [org, repo] = push.repository.split("/");
      this.startDeployment(project, {
        target: push.branch === project.git.productionBranch ? "production" : null,
        source: "git",
        meta: {
          githubCommitAuthorName: org ?? "",
          githubCommitMessage: push.message,
          githubCommitOrg: org ?? "",
          githubCommitRef: push.branch,
          githubCommitRepo: repo ?? "",
          githubCommitSha: push.sha,
          githubDeployment: "1",
          githubOrg: org ?? "",
          githubRepo: repo ?? "",
        },
        gitSource: { repository: push.repository, ref: push.branch, sha: push.sha },
        files: new Map(),
      });
    }
  }

  stop(): void {
    for (const timer of this.timers) clearTimeout(timer);
    this.timers.clear();
    for (const listeners of this.listeners.values())
      for (const listener of listeners) listener(null);
    this.listeners.clear();
  }

  // ---- The API -----------------------------------------------------------------------------

  handle(request: ServiceRequest, response: ServerResponse): void {
    const query = request.query.toString();
    const line = `${request.method} ${request.host}${request.path}${query ? `?${query}` : ""}`;
    this.requests.push(line);
    if (this.outage?.test(line)) {
      json(response, 503, {
        error: { code: "service_unavailable", message: "The service is temporarily unavailable." },
      });
      return;
    }
    const failure = this.failures.findIndex(({ matcher }) => {
      const wanted = `${request.method} ${request.path}`;
      return typeof matcher === "string" ? matcher === wanted : matcher.test(wanted);
    });
    if (failure >= 0) {
      const [{ status }] = this.failures.splice(failure, 1);
      json(response, status!, {
        error: { code: "internal_server_error", message: "An unexpected internal error occurred." },
      });
      return;
    }
    const route = this.match(request);
    if (!route) {
      this.unknown.push(line);
      json(response, 501, {
        error: { code: "not_implemented", message: `The simulated Vercel does not know ${line}` },
      });
      return;
    }
    try {
      const team = this.authorize(request);
      route.route.handler(request, response, route.params, team);
    } catch (error) {
      if (!(error instanceof ApiError)) throw error;
      json(response, error.status, {
        error: { code: error.code, message: error.message, ...error.extra },
      });
    }
  }

  private match(request: ServiceRequest): { route: Route; params: string[] } | undefined {
    if (request.host !== "api.vercel.com") return undefined;
    for (const route of this.routes) {
      if (route.method !== request.method) continue;
      const match = route.path.exec(request.path);
      if (match) return { route, params: match.slice(1).map((part) => decodeURIComponent(part)) };
    }
    return undefined;
  }

  /** Checks the token and answers the request's team. */
  private authorize(request: ServiceRequest): VercelTeam {
    const header = request.headers.authorization ?? "";
    const token = /^Bearer\s+(\S+)$/i.exec(header)?.[1];
    if (!token)
      throw new ApiError(403, "forbidden", "The request is missing an authentication token", {
        missingToken: true,
      });
    if (token !== this.token || this.tokenRevoked)
      throw new ApiError(
        403,
        "forbidden",
        "The specified token is not valid. Use `vercel login` to generate a new token.",
        { invalidToken: true },
      );
    // A northstar account's requests without a scope are its default team's; a team the user
    // is not (or no longer) in is refused as a team that does not exist is.
    const teamId = request.query.get("teamId");
    const slug = request.query.get("slug");
    if (!teamId && !slug) return this.team;
    const team = this.teams.find((t) => (!teamId || t.id === teamId) && (!slug || t.slug === slug));
    if (!team) throw new ApiError(403, "forbidden", "Not authorized");
    return team;
  }

  /** A team the user is in, for a test's seeding: the default one when none is named. */
  private memberTeam(teamId: string | undefined): VercelTeam {
    if (teamId === undefined) return this.team;
    const team = this.teams.find((t) => t.id === teamId);
    if (!team) throw new Error(`the user is in no team ${teamId}`);
    return team;
  }

  /** The team that owns a project. */
  private teamOf(project: VercelProject): VercelTeam {
    return this.teamList.find((team) => team.id === project.teamId)!;
  }

  private bodyOf(request: ServiceRequest): Record<string, unknown> {
    if (request.body.length === 0) return {};
    try {
      const value: unknown = JSON.parse(request.body.toString("utf8"));
      if (value && typeof value === "object" && !Array.isArray(value))
        return value as Record<string, unknown>;
    } catch {
      /* answered below */
    }
    throw new ApiError(400, "bad_request", "Invalid request: the body is not a JSON object.");
  }

  // ---- Account -----------------------------------------------------------------------------

  private apiTeam(team: VercelTeam) {
    return {
      id: team.id,
      slug: team.slug,
      name: team.name,
      avatar: null,
      createdAt: team.createdAt,
      created: new Date(team.createdAt).toISOString(),
      // A team the user is only a member of was made by someone else, who invited the user.
      creatorId: team.role === "OWNER" ? this.user.id : this.ownerOf(team),
      membership: { role: team.role, confirmed: true, createdAt: team.createdAt },
      billing: { plan: team.plan, period: null, trial: null, status: "active" },
      limited: false,
      enablePreviewFeedback: "default",
    };
  }

  /** A stable id for the user who made a team the user was invited to. */
  private ownerOf(team: VercelTeam): string {
    return createHash("sha1").update(team.id).digest("base64url").slice(0, 24);
  }

  private getUser(response: ServerResponse) {
    json(response, 200, {
      user: {
        id: this.user.id,
        email: this.user.email,
        name: this.user.username,
        username: this.user.username,
        avatar: null,
        defaultTeamId: this.team.id,
        // Hobby accounts today are "northstar": their projects live in a default team.
        version: "northstar",
        createdAt: this.team.createdAt,
        softBlock: null,
        billing: { plan: "hobby", period: null, trial: null, status: "active" },
        limited: false,
      },
    });
  }

  /**
   * GET /v1/teams: every team the user is in. GET /v2/teams: newest first, `limit` at a time,
   * `since` and `until` bounding their creation times; `next` continues after the last one.
   */
  private listTeams(request: ServiceRequest, response: ServerResponse) {
    if (request.path.startsWith("/v1/")) {
      json(response, 200, { teams: this.teams.map((team) => this.apiTeam(team)) });
      return;
    }
    const limit = Math.min(Math.max(Number(request.query.get("limit") ?? 20) || 20, 1), 100);
    const since = Number(request.query.get("since") ?? 0) || 0;
    const until =
      Number(request.query.get("until") ?? request.query.get("next") ?? Infinity) || Infinity;
    const matching = [...this.teams]
      .filter((team) => team.createdAt >= since && team.createdAt < until)
      .sort((a, b) => b.createdAt - a.createdAt);
    const page = matching.slice(0, limit);
    json(response, 200, {
      teams: page.map((team) => this.apiTeam(team)),
      pagination: {
        count: page.length,
        next: matching.length > page.length ? (page.at(-1)?.createdAt ?? null) : null,
        prev: null,
      },
    });
  }

  private getTeam(response: ServerResponse, [idOrSlug]: string[]) {
    const team = this.teams.find((t) => t.id === idOrSlug || t.slug === idOrSlug);
    if (!team) throw new ApiError(403, "forbidden", "Not authorized");
    json(response, 200, this.apiTeam(team));
  }

  // ---- Projects ----------------------------------------------------------------------------

  /** A project of the request's team: one of another team is not found, even by its id. */
  private findProject(idOrName: string, team: VercelTeam): VercelProject {
    const project = this.projectList.find(
      (p) => p.teamId === team.id && (p.id === idOrName || p.name === idOrName),
    );
    if (!project) throw notFound("Project");
    return project;
  }

  private apiProject(project: VercelProject) {
    const deployments = this.deploymentList.filter((d) => d.projectId === project.id);
    const production = this.productionDeploymentOf(project);
    const [org, repo] = project.git?.repository.split("/") ?? [];
    return {
      accountId: project.teamId,
      id: project.id,
      name: project.name,
      createdAt: project.createdAt,
      updatedAt: project.updatedAt,
      framework: "nextjs",
      nodeVersion: "22.x",
      buildCommand: null,
      devCommand: null,
      installCommand: null,
      outputDirectory: null,
      rootDirectory: null,
      directoryListing: false,
      live: false,
      serverlessFunctionRegion: "iad1",
      sourceFilesOutsideRootDirectory: true,
      ssoProtection: { deploymentType: "all_except_custom_domains" },
      link: project.git
        ? {
            type: "github",
            org,
            repo,
            repoId: 610000000 + this.projectList.indexOf(project),
            repoOwnerId: 583231,
            gitCredentialId: "",
            productionBranch: project.git.productionBranch,
            sourceless: true,
            createdAt: project.git.createdAt,
            updatedAt: project.git.createdAt,
            deployHooks: [],
          }
        : undefined,
      latestDeployments: deployments
        .slice(-5)
        .reverse()
        .map((d) => this.apiDeployment(d)),
      targets: production ? { production: this.apiDeployment(production) } : {},
      alias: project.productionDomain
        ? [{ domain: project.productionDomain, target: "PRODUCTION", createdAt: project.createdAt }]
        : [],
      lastAliasRequest: project.lastAliasRequest,
      lastRollbackTarget: null,
    };
  }

  private createProject(request: ServiceRequest, response: ServerResponse, team: VercelTeam) {
    const body = this.bodyOf(request);
    const name = typeof body.name === "string" ? body.name : "";
    if (!/^[a-z0-9._-]{1,100}$/.test(name) || /---/.test(name))
      throw new ApiError(
        400,
        "bad_request",
        "Project names can be up to 100 characters long and must be lowercase. They can include letters, digits, and the following characters: '.', '_', '-'. However, they cannot contain the sequence '---'.",
      );
    if (this.projectsIn(team.id).some((p) => p.name === name))
      throw new ApiError(
        409,
        "conflict",
        `Project "${name}" already exists, please use a new name.`,
      );
    json(response, 200, this.apiProject(this.addProject(name, team)));
  }

  private addProject(name: string, team: VercelTeam): VercelProject {
    const now = Date.now();
    const project: VercelProject = {
      id: newId("prj"),
      teamId: team.id,
      name,
      createdAt: now,
      updatedAt: now,
      env: [],
      git: null,
      productionDomain: null,
      productionHistory: [],
      autoAssignProductionDomains: true,
      lastAliasRequest: null,
    };
    this.projectList.push(project);
    return project;
  }

  private getProject(response: ServerResponse, [idOrName = ""]: string[], team: VercelTeam) {
    json(response, 200, this.apiProject(this.findProject(idOrName, team)));
  }

  /**
   * GET /v9/projects: the team's projects, most recently updated first, `limit` (at most 100)
   * at a time; `until` continues after the last one's updatedAt, `search` matches names.
   */
  private listProjects(request: ServiceRequest, response: ServerResponse, team: VercelTeam) {
    const limit = Math.min(Math.max(Number(request.query.get("limit") ?? 20) || 20, 1), 100);
    const until = Number(request.query.get("until") ?? Infinity) || Infinity;
    const search = request.query.get("search") ?? "";
    const matching = this.projectsIn(team.id)
      .filter((project) => project.name.includes(search) && project.updatedAt < until)
      .sort((a, b) => b.updatedAt - a.updatedAt);
    const page = matching.slice(0, limit);
    json(response, 200, {
      projects: page.map((project) => this.apiProject(project)),
      pagination: {
        count: page.length,
        next: matching.length > page.length ? (page.at(-1)?.updatedAt ?? null) : null,
        prev: null,
      },
    });
  }

  /** DELETE …/projects/{idOrName}: the project goes with its deployments and their addresses. */
  private removeProject(response: ServerResponse, [idOrName = ""]: string[], team: VercelTeam) {
    const project = this.findProject(idOrName, team);
    this.projectList.splice(this.projectList.indexOf(project), 1);
    const gone = new Set(
      this.deploymentList.filter((d) => d.projectId === project.id).map((d) => d.id),
    );
    for (const [alias, id] of [...this.aliasTargets])
      if (gone.has(id)) this.aliasTargets.delete(alias);
    for (let i = this.deploymentList.length - 1; i >= 0; i--)
      if (gone.has(this.deploymentList[i]!.id)) this.deploymentList.splice(i, 1);
    this.removed.push(project.name);
    response.writeHead(204);
    response.end();
  }

  private connectGit(
    request: ServiceRequest,
    response: ServerResponse,
    [id = ""]: string[],
    team: VercelTeam,
  ) {
    const project = this.findProject(id, team);
    const body = this.bodyOf(request);
    const repository = typeof body.repo === "string" ? body.repo : "";
    if (body.type !== "github" || !/^[^/]+\/[^/]+$/.test(repository))
      throw new ApiError(400, "bad_request", 'Invalid request: `repo` should be "owner/name".');
    const refusal =
      this.gitConnectionRefusal ??
      (this.canSeeRepository(repository) ? null : ("github-app-missing" as const));
    if (refusal === "github-app-missing")
      throw new ApiError(
        400,
        "bad_request",
        "To link a GitHub repository, you need to install the GitHub integration first.",
        { action: "Install GitHub App", link: "https://github.com/apps/vercel", repo: repository },
      );
    if (refusal === "login-connection-missing")
      throw new ApiError(
        400,
        "bad_request",
        `Failed to link ${repository}. You need to add a Login Connection to your GitHub account first.`,
        {
          action: "Add a Login Connection",
          link: "https://vercel.com/docs/accounts/create-an-account#login-methods-and-connections",
          repo: repository,
        },
      );
    project.git = { type: "github", repository, productionBranch: "main", createdAt: Date.now() };
    project.updatedAt = Date.now();
    json(response, 200, this.apiProject(project));
  }

  private disconnectGit(response: ServerResponse, [id = ""]: string[], team: VercelTeam) {
    const project = this.findProject(id, team);
    project.git = null;
    project.updatedAt = Date.now();
    json(response, 200, this.apiProject(project));
  }

  private apiEnv(variable: EnvironmentVariable, decrypt: boolean) {
    return {
      id: variable.id,
      key: variable.key,
      // Encrypted values leave the API only when asked to decrypt; sensitive ones never do.
      value:
        variable.type === "plain" || (decrypt && variable.type === "encrypted")
          ? variable.value
          : "",
      type: variable.type,
      target: variable.target,
      configurationId: null,
      createdAt: variable.createdAt,
      updatedAt: variable.updatedAt,
      createdBy: this.user.id,
      updatedBy: this.user.id,
      decrypted: decrypt && variable.type !== "sensitive",
    };
  }

  private listEnv(
    request: ServiceRequest,
    response: ServerResponse,
    [id = ""]: string[],
    team: VercelTeam,
  ) {
    const project = this.findProject(id, team);
    const target = request.query.get("target");
    const decrypt = request.query.get("decrypt") === "true";
    json(response, 200, {
      envs: project.env
        .filter((variable) => !target || variable.target.includes(target))
        .map((variable) => this.apiEnv(variable, decrypt)),
    });
  }

  /** Custom environments are a Pro feature: a Hobby project has none. */
  private customEnvironments(response: ServerResponse, [id = ""]: string[], team: VercelTeam) {
    this.findProject(id, team);
    json(response, 200, { environments: [] });
  }

  private addEnv(
    request: ServiceRequest,
    response: ServerResponse,
    [id = ""]: string[],
    team: VercelTeam,
  ) {
    const project = this.findProject(id, team);
    const body = this.bodyOf(request);
    const key = typeof body.key === "string" ? body.key : "";
    const value = typeof body.value === "string" ? body.value : null;
    const target = Array.isArray(body.target) ? body.target.map(String) : [];
    const type = body.type === "plain" || body.type === "sensitive" ? body.type : "encrypted";
    if (!/^[A-Za-z_][A-Za-z0-9_]*$/.test(key) || value === null || target.length === 0)
      throw new ApiError(
        400,
        "bad_request",
        "Invalid request: `key`, `value` and `target` are required.",
      );
    const now = Date.now();
    let variable = project.env.find(
      (existing) => existing.key === key && existing.target.some((t) => target.includes(t)),
    );
    if (variable && request.query.get("upsert") !== "true")
      throw new ApiError(
        400,
        "ENV_ALREADY_EXISTS",
        `A variable with the name \`${key}\` already exists for the target ${target.join(",")} on branch undefined`,
      );
    if (variable) Object.assign(variable, { value, type, target, updatedAt: now });
    else {
      variable = {
        id: newEnvironmentVariableId(),
        key,
        value,
        type,
        target,
        createdAt: now,
        updatedAt: now,
      };
      project.env.push(variable);
    }
    project.updatedAt = now;
    json(response, 201, { created: this.apiEnv(variable, false), failed: [] });
  }

  /**
   * A token shaped like the OIDC token Vercel issues to a project's development environment:
   * a JWT with Vercel's claims. Nothing here checks its signature, so it carries random bytes.
   */
  private oidcToken(project: VercelProject): string {
    const team = this.teamOf(project);
    const now = Math.floor(Date.now() / 1000);
    const part = (value: unknown) => Buffer.from(JSON.stringify(value)).toString("base64url");
    const header = { alg: "RS256", typ: "JWT", kid: "mrk-43b4ad9f5e2a4e0aa3f86a6d6e6f9d2c" };
    const claims = {
      iss: `https://oidc.vercel.com/${team.slug}`,
      sub: `owner:${team.slug}:project:${project.name}:environment:development`,
      scope: `owner:${team.slug}:project:${project.name}:environment:development`,
      aud: `https://vercel.com/${team.slug}`,
      owner: team.slug,
      owner_id: team.id,
      project: project.name,
      project_id: project.id,
      environment: "development",
      user_id: this.user.id,
      nbf: now,
      iat: now,
      exp: now + 12 * 3600,
    };
    return `${part(header)}.${part(claims)}.${randomBytes(256).toString("base64url")}`;
  }

  private pullEnv(
    response: ServerResponse,
    [id = "", target = "development"]: string[],
    team: VercelTeam,
  ) {
    const project = this.findProject(id, team);
    const env: Record<string, string> = {};
    for (const variable of project.env)
      if (variable.target.includes(target) && variable.type !== "sensitive")
        env[variable.key] = variable.value;
    if (target === "development") env.VERCEL_OIDC_TOKEN = this.oidcToken(project);
    json(response, 200, { env });
  }

  // ---- Deployments -------------------------------------------------------------------------

  private inspectorUrl(deployment: VercelDeployment): string {
    const team = this.teamOf(this.projectOf(deployment));
    return `https://vercel.com/${team.slug}/${deployment.name}/${deployment.id.replace(/^dpl_/, "")}`;
  }

  private apiDeployment(deployment: VercelDeployment) {
    const failed = deployment.state === "ERROR";
    const project = this.projectOf(deployment);
    const team = this.teamOf(project);
    // PROMOTED: it has served production at some time; STAGED: built for it, never served.
    const served = project.productionHistory.includes(deployment.id);
    const [org, repo] = deployment.gitSource?.repository.split("/") ?? [];
    return {
      id: deployment.id,
      uid: deployment.id,
      url: deployment.url,
      name: deployment.name,
      projectId: deployment.projectId,
      ownerId: team.id,
      team: { id: team.id, name: team.name, slug: team.slug },
      creator: { uid: this.user.id, username: this.user.username },
      meta: deployment.meta,
      target: deployment.target,
      source: deployment.source,
      type: "LAMBDAS",
      version: 2,
      public: false,
      plan: team.plan,
      readyState: deployment.state,
      status: deployment.state,
      readySubstate:
        deployment.state === "READY" && deployment.target === "production"
          ? served
            ? "PROMOTED"
            : "STAGED"
          : undefined,
      createdAt: deployment.createdAt,
      created: deployment.createdAt,
      buildingAt: deployment.buildingAt ?? undefined,
      ready: deployment.readyAt ?? undefined,
      bootedAt: deployment.createdAt,
      createdIn: "sfo1",
      regions: ["iad1"],
      inspectorUrl: this.inspectorUrl(deployment),
      alias: deployment.alias,
      aliasAssigned: deployment.aliasAssigned,
      aliasError: null,
      aliasFinal: null,
      isInConcurrentBuildsQueue: false,
      ...(failed
        ? { errorCode: "BUILD_FAILED", errorMessage: deployment.errorMessage, errorStep: "build" }
        : {}),
      gitSource: deployment.gitSource
        ? {
            type: "github",
            org,
            repo,
            repoId: 610000000,
            ref: deployment.gitSource.ref,
            sha: deployment.gitSource.sha,
          }
        : undefined,
      builds: [],
      routes: null,
      functions: null,
      projectSettings: { framework: "nextjs", nodeVersion: "22.x" },
    };
  }

  /** The project a deployment was made for; they go together, so it is always there. */
  private projectOf(deployment: VercelDeployment): VercelProject {
    return this.projectList.find((project) => project.id === deployment.projectId)!;
  }

  /**
   * A deployment by id, by its own address, or by an alias it serves (with or without
   * https://). With a team, only one of that team's projects: another team's is not found.
   */
  private findDeployment(idOrUrl: string, team?: VercelTeam): VercelDeployment {
    const host = idOrUrl.replace(/^https?:\/\//, "").replace(/\/.*$/, "");
    const aliased = this.aliasTargets.get(host);
    const deployment = this.deploymentList.find(
      (d) => d.id === idOrUrl || d.url === host || d.id === aliased,
    );
    if (!deployment || (team && this.projectOf(deployment).teamId !== team.id))
      throw notFound("Deployment");
    return deployment;
  }

  private getDeployment(response: ServerResponse, [idOrUrl = ""]: string[], team: VercelTeam) {
    json(response, 200, this.apiDeployment(this.findDeployment(idOrUrl, team)));
  }

  /** Deployments made since Vercel's build output API list no separate builds. */
  private listBuilds(response: ServerResponse, [id = ""]: string[], team: VercelTeam) {
    this.findDeployment(id, team);
    json(response, 200, { builds: [] });
  }

  private uploadFile(request: ServiceRequest, response: ServerResponse) {
    const digest = request.headers["x-vercel-digest"] ?? request.headers["x-now-digest"];
    if (typeof digest !== "string" || sha1(request.body) !== digest)
      throw new ApiError(400, "invalid_digest", "The file's digest does not match its contents.");
    this.uploads.set(digest, request.body);
    json(response, 200, {});
  }

  private createDeployment(request: ServiceRequest, response: ServerResponse, team: VercelTeam) {
    const body = this.bodyOf(request);
    if (typeof body.deploymentId === "string") {
      this.redeploy(body, response, team);
      return;
    }
    const files = new Map<string, string>();
    const missing: string[] = [];
    for (const file of Array.isArray(body.files) ? (body.files as Record<string, unknown>[]) : []) {
      if (typeof file.file !== "string") continue;
      if (typeof file.data === "string") {
        const data = Buffer.from(file.data, file.encoding === "base64" ? "base64" : "utf8");
        const sha = sha1(data);
        this.uploads.set(sha, data);
        files.set(file.file, sha);
      } else if (typeof file.sha === "string") {
        files.set(file.file, file.sha);
        if (!this.uploads.has(file.sha) && !missing.includes(file.sha)) missing.push(file.sha);
      }
    }
    if (missing.length > 0) throw new ApiError(400, "missing_files", "Missing files", { missing });
    if (files.size === 0)
      throw new ApiError(400, "bad_request", "Invalid request: no files were sent.");
    const name = typeof body.name === "string" ? body.name : "";
    let project: VercelProject;
    if (typeof body.project === "string") project = this.findProject(body.project, team);
    else if (this.project(name, team.id)) project = this.findProject(name, team);
    else project = this.addProject(name, team);
    // A project's first deployment goes to production whatever it asked for.
    const first = !this.deploymentList.some((d) => d.projectId === project.id);
    const target = body.target === "production" || first ? "production" : null;
    const meta: Record<string, string> = {};
    const gitMetadata = (body.gitMetadata ?? {}) as Record<string, unknown>;
    const remote = repositoryOfRemote(gitMetadata.remoteUrl);
    // The commit a CLI deployment came from is recorded when it is the connected repository's.
    if (remote && project.git && remote.toLowerCase() === project.git.repository.toLowerCase()) {
      const [org, repo] = project.git.repository.split("/");
      Object.assign(meta, {
        githubCommitAuthorName: String(gitMetadata.commitAuthorName ?? ""),
        githubCommitMessage: String(gitMetadata.commitMessage ?? ""),
        githubCommitOrg: org,
        githubCommitRef: String(gitMetadata.commitRef ?? ""),
        githubCommitRepo: repo,
        githubCommitSha: String(gitMetadata.commitSha ?? ""),
        githubOrg: org,
        githubRepo: repo,
        ...(gitMetadata.dirty === true ? { gitDirty: "1" } : {}),
      });
    }
    if (body.meta && typeof body.meta === "object")
      for (const [key, value] of Object.entries(body.meta)) meta[key] = String(value);
    const deployment = this.startDeployment(project, {
      target,
      source: "cli",
      meta,
      gitSource: null,
      files,
    });
    json(response, 200, this.apiDeployment(deployment));
  }

  /** POST /v13/deployments with deploymentId: a new build of an earlier deployment's files. */
  private redeploy(body: Record<string, unknown>, response: ServerResponse, team: VercelTeam) {
    const source = this.findDeployment(String(body.deploymentId), team);
    const meta = { ...source.meta };
    if (body.meta && typeof body.meta === "object")
      for (const [key, value] of Object.entries(body.meta)) meta[key] = String(value);
    const deployment = this.startDeployment(this.projectOf(source), {
      target: body.target === "production" ? "production" : null,
      source: source.source,
      meta,
      gitSource: source.gitSource,
      files: source.files,
    });
    json(response, 200, this.apiDeployment(deployment));
  }

  private startDeployment(
    project: VercelProject,
    details: Pick<VercelDeployment, "target" | "source" | "meta" | "gitSource" | "files">,
  ): VercelDeployment {
    const deployment: VercelDeployment = {
      id: newId("dpl"),
      url: `${project.name}-${deploymentHash()}-${this.teamOf(project).slug}.vercel.app`,
      name: project.name,
      projectId: project.id,
      ...details,
      createdAt: Date.now(),
      state: "QUEUED",
      buildingAt: null,
      readyAt: null,
      alias: [],
      aliasAssigned: null,
      errorMessage: null,
      events: [],
    };
    this.deploymentList.push(deployment);
    this.runBuild(project, deployment);
    return deployment;
  }

  private later(milliseconds: number, action: () => void): void {
    const timer = setTimeout(() => {
      this.timers.delete(timer);
      action();
    }, milliseconds);
    this.timers.add(timer);
  }

  private packageOf(deployment: VercelDeployment): { name: string; version: string } {
    const sha = deployment.files.get("package.json");
    const data = sha ? this.uploads.get(sha) : undefined;
    try {
      const parsed = JSON.parse(data?.toString("utf8") ?? "{}") as {
        name?: unknown;
        version?: unknown;
      };
      return {
        name: typeof parsed.name === "string" ? parsed.name : deployment.name,
        version: typeof parsed.version === "string" ? parsed.version : "0.1.0",
      };
    } catch {
      return { name: deployment.name, version: "0.1.0" };
    }
  }

  private takeBuildFailure(project: VercelProject): readonly string[] | undefined {
    const always = this.failingProjects.get(project.name);
    if (always) return always;
    const next = this.nextBuildFailure;
    if (next && (next.project === null || next.project === project.name)) {
      this.nextBuildFailure = null;
      return next.lines;
    }
    return undefined;
  }

  private runBuild(project: VercelProject, deployment: VercelDeployment): void {
    const failure = this.takeBuildFailure(project);
    const previous = this.deploymentList.find(
      (d) => d.projectId === project.id && d.state === "READY" && d !== deployment,
    );
    const source: BuildSource = deployment.gitSource
      ? { kind: "git", ...deployment.gitSource, branch: deployment.gitSource.ref }
      : { kind: "cli", fileCount: deployment.files.size };
    const { name, version } = this.packageOf(deployment);
    const lines = buildLog({
      packageName: name,
      packageVersion: version,
      source,
      cacheFrom: previous?.id.replace(/^dpl_/, "").slice(0, 20),
      failure,
    });
    const total = Math.max(this.buildMilliseconds, 50);
    const queued = Math.min(100, total / 10);
    // The CLI reads the log and the deployment's state over two connections. The log is done
    // well before the state changes, so a busy machine does not reorder what it prints.
    const step = (total * 0.6 - queued) / lines.length;
    this.later(queued, () => {
      deployment.state = "BUILDING";
      deployment.buildingAt = Date.now();
    });
    lines.forEach((line, index) =>
      this.later(queued + step * index, () => this.emit(deployment, line)),
    );
    const build = new Promise<void>((resolve) =>
      this.later(total, () => {
        // Canceled while it built: nothing more happens to it.
        if (deployment.state === "CANCELED") {
          resolve();
          return;
        }
        if (failure) {
          deployment.state = "ERROR";
          deployment.errorMessage = BUILD_FAILED_MESSAGE;
        } else {
          this.assignAliases(project, deployment);
          deployment.state = "READY";
        }
        deployment.readyAt = Date.now();
        this.finishEvents(deployment);
        resolve();
      }),
    );
    this.builds.add(build);
    void build.then(() => this.builds.delete(build));
  }

  private emit(deployment: VercelDeployment, line: BuildLogLine): void {
    const event: BuildEvent = {
      type: line.type,
      ...(line.level ? { level: line.level } : {}),
      text: line.text,
      created: Date.now(),
      serial: this.nextSerial++,
    };
    deployment.events.push(event);
    for (const listener of this.listeners.get(deployment.id) ?? []) listener(event);
  }

  private finishEvents(deployment: VercelDeployment): void {
    const listeners = this.listeners.get(deployment.id);
    this.listeners.delete(deployment.id);
    for (const listener of listeners ?? []) listener(null);
  }

  /** The production deployment the project's production domain serves, if any. */
  private productionDeploymentOf(project: VercelProject): VercelDeployment | undefined {
    return project.productionDomain ? this.servedBy(project.productionDomain) : undefined;
  }

  private chooseProductionDomain(project: VercelProject): string {
    const wanted = `${project.name}.vercel.app`;
    const taken = (domain: string) =>
      this.takenDomains.has(domain) || this.projectList.some((p) => p.productionDomain === domain);
    if (!taken(wanted)) return wanted;
    for (;;) {
      const fallback = `${project.name}-${domainSuffix()}.vercel.app`;
      if (!taken(fallback)) return fallback;
    }
  }

  /** NAME.vercel.app is one namespace for everyone; the rest end in the owning team's slug. */
  private productionAliases(project: VercelProject): string[] {
    project.productionDomain ??= this.chooseProductionDomain(project);
    return [project.productionDomain, `${project.name}-${this.teamOf(project).slug}.vercel.app`];
  }

  private assignAliases(project: VercelProject, deployment: VercelDeployment): void {
    const slug = this.teamOf(project).slug;
    // Git deployments also get their branch's address; CLI ones their author's.
    const own = deployment.gitSource
      ? `${project.name}-git-${deployment.gitSource.ref.replace(/[^a-z0-9-]+/gi, "-").toLowerCase()}-${slug}.vercel.app`
      : `${project.name}-${this.user.username}-${slug}.vercel.app`;
    const aliases: string[] = [];
    if (deployment.target === "production" && project.autoAssignProductionDomains) {
      aliases.push(...this.productionAliases(project));
      project.productionHistory.push(deployment.id);
    }
    aliases.push(own);
    for (const alias of aliases) this.aliasTargets.set(alias, deployment.id);
    deployment.alias = aliases;
    deployment.aliasAssigned = Date.now();
  }

  private streamEvents(
    request: ServiceRequest,
    response: ServerResponse,
    [id = ""]: string[],
    team: VercelTeam,
  ) {
    const deployment = this.findDeployment(id, team);
    if (this.logsRefused) throw new ApiError(403, "forbidden", "Not authorized");
    const since = Number(request.query.get("since") ?? 0);
    const follow = request.query.get("follow") === "1";
    response.writeHead(200, { "Content-Type": "application/x-ndjson; charset=utf-8" });
    const write = (event: BuildEvent) => {
      if (event.created <= since) return;
      response.write(
        `${JSON.stringify({
          type: event.type,
          created: event.created,
          date: event.created,
          deploymentId: deployment.id,
          id: `${event.created}${String(event.serial).padStart(6, "0")}`,
          text: event.text,
          serial: String(event.serial),
          info: { type: "build", name: `bld_${deployment.id.slice(4, 16)}`, entrypoint: "." },
          ...(event.level ? { level: event.level } : {}),
        })}\n`,
      );
    };
    const end = () => {
      if (deployment.aliasAssigned)
        response.write(
          `${JSON.stringify({
            type: "alias-assigned",
            deploymentId: deployment.id,
            date: deployment.aliasAssigned,
            alias: deployment.alias,
            aliasError: null,
            aliasWarning: null,
          })}\n`,
        );
      response.end();
    };
    for (const event of deployment.events) write(event);
    const running = deployment.state === "QUEUED" || deployment.state === "BUILDING";
    if (!follow || !running) {
      end();
      return;
    }
    const listener = (event: BuildEvent | null) => (event ? write(event) : end());
    let listeners = this.listeners.get(deployment.id);
    if (!listeners) this.listeners.set(deployment.id, (listeners = new Set()));
    listeners.add(listener);
    response.on("close", () => listeners.delete(listener));
  }

  private listDeployments(request: ServiceRequest, response: ServerResponse, team: VercelTeam) {
    const projectId = request.query.get("projectId") ?? request.query.get("app");
    const project = projectId ? this.findProject(projectId, team) : undefined;
    const teamProjects = new Set(this.projectsIn(team.id).map((p) => p.id));
    const target = request.query.get("target");
    const limit = Math.min(Number(request.query.get("limit") ?? 20) || 20, 100);
    const until = Number(request.query.get("until") ?? Infinity) || Infinity;
    const matching = this.deploymentList
      .filter((d) => (project ? d.projectId === project.id : teamProjects.has(d.projectId)))
      .filter(
        (d) => !target || (target === "production" ? d.target === "production" : d.target === null),
      )
      .filter((d) => d.createdAt < until)
      .reverse();
    const page = matching.slice(0, limit);
    const last = page[page.length - 1];
    json(response, 200, {
      deployments: page.map((d) => ({
        ...this.apiDeployment(d),
        state: d.state,
        created: d.createdAt,
      })),
      pagination: {
        count: page.length,
        next: matching.length > limit && last ? last.createdAt : null,
        prev: null,
      },
    });
  }

  // ---- Rollback and promotion ---------------------------------------------------------------

  private moveProductionDomains(project: VercelProject, deployment: VercelDeployment): void {
    for (const alias of this.productionAliases(project))
      this.aliasTargets.set(alias, deployment.id);
    project.productionHistory.push(deployment.id);
  }

  private rollback(
    response: ServerResponse,
    [projectId = "", deploymentId = ""]: string[],
    team: VercelTeam,
  ) {
    const project = this.findProject(projectId, team);
    const target = this.findDeployment(deploymentId, team);
    if (
      target.projectId !== project.id ||
      target.target !== "production" ||
      target.state !== "READY"
    )
      throw new ApiError(
        400,
        "bad_request",
        "You can only roll back to a ready production deployment of this project.",
      );
    const current = this.productionDeploymentOf(project);
    const served = project.productionHistory;
    // Hobby accounts may roll back only to the deployment that served just before this one;
    // Pro teams to any that served production before.
    const previous = served.length >= 2 ? served[served.length - 2] : undefined;
    if (team.plan === "hobby" && (target.id !== previous || target === current))
      throw new ApiError(
        400,
        "bad_request",
        "Hobby teams can only roll back to the previous production deployment. Upgrade to Pro to roll back to any earlier production deployment.",
      );
    if (!served.includes(target.id) || target === current)
      throw new ApiError(
        400,
        "bad_request",
        "You can only roll back to a deployment that served production before the current one.",
      );
    this.moveProductionDomains(project, target);
    project.autoAssignProductionDomains = false;
    project.lastAliasRequest = {
      type: "rollback",
      fromDeploymentId: current?.id ?? null,
      toDeploymentId: target.id,
      requestedAt: Date.now(),
      jobStatus: "succeeded",
    };
    json(response, 201, {});
  }

  private promote(
    response: ServerResponse,
    [projectId = "", deploymentId = ""]: string[],
    team: VercelTeam,
  ) {
    const project = this.findProject(projectId, team);
    const target = this.findDeployment(deploymentId, team);
    if (target.projectId !== project.id || target.state !== "READY")
      throw new ApiError(
        400,
        "bad_request",
        "You can only promote a ready deployment of this project.",
      );
    const current = this.productionDeploymentOf(project);
    this.moveProductionDomains(project, target);
    project.autoAssignProductionDomains = true;
    project.lastAliasRequest = {
      type: "promote",
      fromDeploymentId: current?.id ?? null,
      toDeploymentId: target.id,
      requestedAt: Date.now(),
      jobStatus: "succeeded",
    };
    json(response, 201, {});
  }
}
