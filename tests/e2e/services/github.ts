// GitHub as the real gh and git meet it: the REST and GraphQL calls gh 2.23 makes to create a
// repository from a template, list, view, clone and delete repositories and check its login,
// the OAuth device flow that adds a scope to the login, and git's smart HTTP for clone, fetch
// and push. It is written from GitHub's public API documentation; whatever it
// does not know is answered 501 and recorded, so a new call of a tool fails a test instead of
// being answered by a guess.
import { randomBytes } from "node:crypto";
import type { IncomingHttpHeaders, ServerResponse } from "node:http";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { GitRepositories, type Identity } from "./git-repositories";
import { runHttpBackend, sendBackendAnswer } from "./git-http-backend";
import {
  execute,
  FieldError,
  GraphQLSyntaxError,
  UnknownFieldError,
  type GraphObject,
  type GraphQLRequest,
  type Value,
} from "./graphql";
import type { GitPush, ServiceRequest, SimulatedService } from "./service";

export type Visibility = "PUBLIC" | "PRIVATE" | "INTERNAL";

export interface SimulatedGitHubOptions {
  /** The one user's login (default "octocat"). */
  login?: string;
  /** The user's token (default: a new random `gho_` token). */
  token?: string;
  /** What X-OAuth-Scopes says the user's first token may do (gh auth status lists it). */
  scopes?: string;
  /** The template repository: "owner/name" and the folder whose files are its one commit. */
  template: { repository: string; folder: string };
  /** Told of every branch a push updated, after the push. */
  onPush?: (push: GitPush) => void;
}

export interface CreatedRepository {
  /** "owner/name" as stored (GitHub's normalised name). */
  readonly repository: string;
  readonly visibility: Visibility;
  /** "owner/name" of the template it was made from. */
  readonly template: string;
}

/** A login asked through the OAuth device flow, as the page at github.com/login/device sees it. */
export interface DeviceRequest {
  /** The code the user types on the page, e.g. "ABCD-1234". */
  readonly userCode: string;
  /** The scopes the client asked for. */
  readonly scopes: readonly string[];
  state: "pending" | "approved" | "denied" | "issued";
}

/** A request answered with an error once, on a test's demand: "METHOD /path" or a pattern of it. */
type FailureMatcher = string | RegExp;

interface Repository {
  readonly owner: string;
  readonly name: string;
  readonly databaseId: number;
  readonly nodeId: string;
  readonly visibility: Visibility;
  readonly isTemplate: boolean;
  readonly description: string | null;
  readonly template: Repository | undefined;
  readonly createdAt: Date;
  pushedAt: Date | null;
}

const API_DOCS = "https://docs.github.com/rest";
const DEVICE_FLOW_DOCS =
  "https://docs.github.com/developers/apps/authorizing-oauth-apps#error-codes-for-the-device-flow";
const GRAPHQL_DOCS = "https://docs.github.com/graphql";
const GIT_PATH =
  /^\/([A-Za-z0-9-]+)\/([A-Za-z0-9._-]+?)(?:\.git)?\/(info\/refs|git-upload-pack|git-receive-pack)$/;

const fullNameOf = (repo: Repository) => `${repo.owner}/${repo.name}`;
const keyOf = (fullName: string) => fullName.toLowerCase();
/** GitHub's timestamps: ISO 8601 in UTC without milliseconds. */
const timestamp = (date: Date) => date.toISOString().replace(/\.\d{3}Z$/, "Z");
/** GitHub replaces every run of characters a repository name cannot hold with "-". */
export const normalizeRepositoryName = (name: string) => name.replace(/[^A-Za-z0-9._-]+/g, "-");

/** A scope list as a header gives it ("repo, gist") or a client asks it ("repo gist"), sorted, once each. */
function scopeList(text: string): string[] {
  return [...new Set(text.split(/[\s,]+/).filter((scope) => scope !== ""))].sort();
}

/** "ABCD-1234": what the device page asks the user to type. */
function newUserCode(): string {
  const alphabet = "BCDFGHJKLMNPQRSTVWXZ0123456789";
  const part = () => [...randomBytes(4)].map((byte) => alphabet[byte % alphabet.length]).join("");
  return `${part()}-${part()}`;
}

/** A token shaped like an OAuth app's: "gho_" and 36 letters and digits. */
function newToken(): string {
  const alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  return `gho_${[...randomBytes(36)].map((byte) => alphabet[byte % alphabet.length]).join("")}`;
}

function nodeId(prefix: string, databaseId: number): string {
  return `${prefix}_kgDO${Buffer.from(databaseId.toString(16).padStart(8, "0"), "hex").toString("base64url")}`;
}

type Credential = { kind: "none" } | { kind: "token"; token: string };

function credentialOf(headers: IncomingHttpHeaders): Credential {
  const header = headers.authorization;
  if (!header) return { kind: "none" };
  const [scheme, value = ""] = header.trim().split(/\s+/, 2);
  switch (scheme?.toLowerCase()) {
    case "token":
    case "bearer":
      return { kind: "token", token: value };
    case "basic": {
      // git sends user:token; GitHub also takes the token as the user name, with no password
      // or "x-oauth-basic".
      const decoded = Buffer.from(value, "base64").toString("utf8");
      const colon = decoded.indexOf(":");
      const user = colon < 0 ? decoded : decoded.slice(0, colon);
      const password = colon < 0 ? "" : decoded.slice(colon + 1);
      const tokenAsUser = password === "" || password === "x-oauth-basic";
      return { kind: "token", token: tokenAsUser ? user : password };
    }
    default:
      return { kind: "token", token: "" };
  }
}

export class SimulatedGitHub implements SimulatedService {
  readonly hosts = ["github.com", "api.github.com", "codeload.github.com", "uploads.github.com"];
  readonly unknown: string[] = [];
  /** Every branch update a push made, in order. */
  readonly pushes: GitPush[] = [];
  /** Every repository made through the API, in order. */
  readonly created: CreatedRepository[] = [];
  readonly login: string;
  readonly token: string;
  readonly userId = 583231;
  readonly template: string;
  /** Resolves once the template repository holds its commit. */
  readonly ready: Promise<void>;

  /**
   * Seconds between making a repository from the template and its files arriving. Until then
   * the repository exists but is empty (no branch), as on GitHub when its copy job is slow.
   */
  fillDelaySeconds = 0;
  /** Every token is revoked: each call made with one is answered 401 "Bad credentials". */
  tokenRevoked = false;
  /** Every repository deleted through the API ("owner/name"), in order. */
  readonly deleted: string[] = [];
  /** Every device-flow login asked for, in order. */
  readonly deviceRequests: DeviceRequest[] = [];
  /**
   * The polling interval the device flow asks of its client, in seconds. GitHub's own is 5;
   * the tests need no more than 1.
   */
  deviceIntervalSeconds = 1;

  private readonly folder: string;
  /** Each valid token → the scopes it was granted. */
  private readonly grants = new Map<string, string[]>();
  private readonly deviceCodes = new Map<string, DeviceRequest>();
  private readonly deviceWaiters: ((request: DeviceRequest) => void)[] = [];
  private readonly failures: { matcher: FailureMatcher; status: number }[] = [];
  private readonly repositories = new Map<string, Repository>();
  private readonly pendingFills = new Map<
    string,
    { timer: NodeJS.Timeout; fill: () => Promise<void> }
  >();
  private readonly fillsUnderWay = new Set<Promise<void>>();
  private stopped = false;
  private readonly git: GitRepositories;
  private readonly onPush: (push: GitPush) => void;
  private nextId = 610000000;

  constructor(options: SimulatedGitHubOptions) {
    this.login = options.login ?? "octocat";
    this.token = options.token ?? newToken();
    this.grants.set(this.token, scopeList(options.scopes ?? "gist, read:org, repo, workflow"));
    this.onPush = options.onPush ?? (() => undefined);
    this.folder = mkdtempSync(path.join(tmpdir(), "velarto-github-"));
    this.git = new GitRepositories(
      path.join(this.folder, "repositories"),
      path.join(this.folder, "home"),
    );
    const template = this.addRepository(options.template.repository, {
      visibility: "PUBLIC",
      isTemplate: true,
    });
    this.template = fullNameOf(template);
    this.ready = this.git
      .create(this.template)
      .then(() =>
        this.git.commitFolder(this.template, options.template.folder, "main", "Initial commit", {
          name: template.owner,
          email: `${template.owner}@users.noreply.github.com`,
        }),
      )
      .then(() => undefined);
  }

  private get identity(): Identity {
    return { name: this.login, email: `${this.userId}+${this.login}@users.noreply.github.com` };
  }

  private addRepository(
    fullName: string,
    details: { visibility: Visibility; isTemplate?: boolean; template?: Repository },
  ): Repository {
    const [owner, name] = fullName.split("/");
    if (
      !owner ||
      !name ||
      !/^[A-Za-z0-9-]+$/.test(owner) ||
      !/^[A-Za-z0-9._-]+$/.test(name) ||
      /^\.+$/.test(name)
    )
      throw new Error(`not a repository name: ${fullName}`);
    const databaseId = this.nextId++;
    const repo: Repository = {
      owner,
      name,
      databaseId,
      nodeId: nodeId("R", databaseId),
      visibility: details.visibility,
      isTemplate: details.isTemplate ?? false,
      description: null,
      template: details.template,
      createdAt: new Date(),
      pushedAt: null,
    };
    this.repositories.set(keyOf(fullName), repo);
    return repo;
  }

  /**
   * A repository of the user that exists before the test acts (so its name is taken), empty
   * or holding a folder's files as one commit on main; `fromTemplate` makes it as an app made
   * from the template earlier: the template's files, and the template recorded as its origin.
   */
  async seedRepository(
    name: string,
    options: { folder?: string; visibility?: Visibility; fromTemplate?: boolean } = {},
  ): Promise<void> {
    await this.ready;
    const template = options.fromTemplate ? this.repositories.get(keyOf(this.template)) : undefined;
    const repo = this.addRepository(`${this.login}/${name}`, {
      visibility: options.visibility ?? "PRIVATE",
      template,
    });
    await this.git.create(fullNameOf(repo));
    if (options.folder)
      await this.git.commitFolder(
        fullNameOf(repo),
        options.folder,
        "main",
        "Initial commit",
        this.identity,
      );
    else if (template)
      await this.git.copyTree(
        this.template,
        "main",
        fullNameOf(repo),
        "main",
        "Initial commit",
        this.identity,
      );
    if (options.folder || template) repo.pushedAt = new Date();
  }

  /** The scopes of the user's first token, as X-OAuth-Scopes lists them. */
  get scopes(): string {
    return (this.grants.get(this.token) ?? []).join(", ");
  }

  set scopes(text: string) {
    this.grants.set(this.token, scopeList(text));
  }

  /** The scopes a token was granted (empty for a token GitHub never issued). */
  scopesOf(token: string): string[] {
    return [...(this.grants.get(token) ?? [])];
  }

  /** The token the device flow issued last (the first token when it issued none). */
  get latestToken(): string {
    return [...this.grants.keys()].at(-1) ?? this.token;
  }

  /**
   * The next device-flow login the client asks for: one already waiting for the user, or the
   * next one to come.
   */
  deviceRequested(): Promise<DeviceRequest> {
    const waiting = this.deviceRequests.find((request) => request.state === "pending");
    if (waiting) return Promise.resolve(waiting);
    return new Promise((resolve) => this.deviceWaiters.push(resolve));
  }

  /** The user confirms `userCode` on the device page (and authorizes the scopes asked). */
  approveDevice(userCode: string): void {
    this.decideDevice(userCode, "approved");
  }

  /** The user cancels the authorization on the device page. */
  denyDevice(userCode: string): void {
    this.decideDevice(userCode, "denied");
  }

  private decideDevice(userCode: string, state: "approved" | "denied"): void {
    const request = [...this.deviceCodes.values()].find(
      (entry) => entry.userCode === userCode.toUpperCase(),
    );
    if (!request || request.state !== "pending")
      throw new Error(`no pending device code ${userCode}`);
    request.state = state;
  }

  /**
   * The next request matching `matcher` ("DELETE /repos/octocat/shop", or a pattern of
   * "METHOD /path") is answered `status` with GitHub's error body, once, as during an outage.
   */
  failNext(matcher: FailureMatcher, status = 502): void {
    this.failures.push({ matcher, status });
  }

  hasRepository(fullName: string): boolean {
    return this.repositories.has(keyOf(fullName));
  }

  /** The files on a repository's branch. */
  files(fullName: string, branch = "main"): Promise<string[]> {
    return this.git.files(this.canonical(fullName), branch);
  }

  /** A file edited on GitHub's website: one commit on top of the branch, made by the owner. */
  commitOnWebsite(fullName: string, file: string, text: string, message: string): Promise<string> {
    return this.git.commitFile(
      this.canonical(fullName),
      "main",
      file,
      text,
      message,
      this.identity,
    );
  }

  /** The commit a repository's branch points at. */
  async head(fullName: string, branch = "main"): Promise<string | undefined> {
    return (await this.git.branches(this.canonical(fullName))).get(branch);
  }

  /** The commit subjects of a repository's branch, newest first. */
  commits(fullName: string, branch = "main"): Promise<string[]> {
    return this.git.log(this.canonical(fullName), branch);
  }

  private canonical(fullName: string): string {
    const repo = this.repositories.get(keyOf(fullName));
    if (!repo) throw new Error(`no repository ${fullName}`);
    return fullNameOf(repo);
  }

  /** Fills now every repository still waiting for its template's files. */
  async fillPending(): Promise<void> {
    for (const key of [...this.pendingFills.keys()]) this.startFill(key);
    // Fills whose time came just before are waited for too: they are not done yet either.
    await Promise.all(this.fillsUnderWay);
  }

  private startFill(key: string): void {
    const pending = this.pendingFills.get(key);
    if (!pending) return;
    clearTimeout(pending.timer);
    this.pendingFills.delete(key);
    const underWay = pending.fill().catch((error: unknown) => {
      // Not thrown into a timer: a failed copy is reported like any request the test missed.
      if (!this.stopped)
        this.unknown.push(`ERROR filling ${key} from the template: ${String(error)}`);
    });
    this.fillsUnderWay.add(underWay);
    void underWay.finally(() => this.fillsUnderWay.delete(underWay));
  }

  /** Ends pending fills and deletes the repositories. */
  stop(): void {
    this.stopped = true;
    for (const { timer } of this.pendingFills.values()) clearTimeout(timer);
    this.pendingFills.clear();
    rmSync(this.folder, { recursive: true, force: true });
  }

  async handle(request: ServiceRequest, response: ServerResponse): Promise<void> {
    await this.ready;
    if (this.failedOnDemand(request, response)) return;
    if (request.host === "api.github.com") return this.api(request, response);
    if (request.host === "github.com") {
      const git = GIT_PATH.exec(request.path);
      if (git) return this.smartHttp(request, response, git[1]!, git[2]!, git[3]!);
      if (request.method === "POST" && request.path === "/login/device/code")
        return this.deviceCode(request, response);
      if (request.method === "POST" && request.path === "/login/oauth/access_token")
        return this.accessToken(request, response);
    }
    this.notSimulated(request, response);
  }

  private failedOnDemand(request: ServiceRequest, response: ServerResponse): boolean {
    const line = `${request.method} ${request.path}`;
    const index = this.failures.findIndex(({ matcher }) =>
      typeof matcher === "string" ? matcher === line : matcher.test(line),
    );
    if (index < 0) return false;
    const [{ status }] = this.failures.splice(index, 1);
    response.writeHead(status!, { "Content-Type": "application/json; charset=utf-8" });
    response.end(JSON.stringify({ message: "Server Error" }));
    return true;
  }

  private notSimulated(request: ServiceRequest, response: ServerResponse, detail = ""): void {
    const query = request.query.toString();
    this.unknown.push(
      `${request.method} ${request.host}${request.path}${query ? `?${query}` : ""}${detail}`,
    );
    if (response.headersSent) {
      response.end();
      return;
    }
    response.writeHead(501, { "Content-Type": "application/json; charset=utf-8" });
    response.end(JSON.stringify({ message: "Not simulated", documentation_url: API_DOCS }));
  }

  // ---- REST and GraphQL ------------------------------------------------------------------

  /**
   * A JSON answer. `scopes` is what the token may do (X-OAuth-Scopes, which gh reads) and what
   * the call needed (X-Accepted-OAuth-Scopes); null leaves both out, as on a refused login.
   */
  private json(
    response: ServerResponse,
    status: number,
    body: unknown,
    scopes: { granted: string; accepted?: string } | null,
  ): void {
    const headers: Record<string, string> = {
      "Content-Type": "application/json; charset=utf-8",
      "X-GitHub-Media-Type": "github.v3; format=json",
      "X-GitHub-Request-Id": randomBytes(8).toString("hex").toUpperCase(),
    };
    if (scopes) {
      headers["X-OAuth-Scopes"] = scopes.granted;
      headers["X-Accepted-OAuth-Scopes"] = scopes.accepted ?? "";
    }
    if (status === 204) {
      delete headers["Content-Type"];
      response.writeHead(status, headers);
      response.end();
      return;
    }
    response.writeHead(status, headers);
    response.end(JSON.stringify(body));
  }

  /** The scopes of the request's token when it is one GitHub issued and nothing revoked it. */
  private authorize(
    request: ServiceRequest,
    response: ServerResponse,
    docs: string,
  ): string[] | null {
    const credential = credentialOf(request.headers);
    if (credential.kind === "none") {
      const message =
        request.path === "/graphql"
          ? "This endpoint requires you to be authenticated."
          : "Requires authentication";
      this.json(response, 401, { message, documentation_url: docs }, null);
      return null;
    }
    const granted = this.grants.get(credential.token);
    if (this.tokenRevoked || !granted) {
      this.json(response, 401, { message: "Bad credentials", documentation_url: docs }, null);
      return null;
    }
    return granted;
  }

  private async api(request: ServiceRequest, response: ServerResponse): Promise<void> {
    const route = `${request.method} ${request.path.replace(/\/+$/, "") || "/"}`;
    if (route === "POST /graphql") {
      const granted = this.authorize(request, response, GRAPHQL_DOCS);
      if (granted) await this.graphql(request, response, granted);
      return;
    }
    const user = /^GET \/users\/([^/]+)$/.exec(route);
    const repo = /^(GET|DELETE) \/repos\/([^/]+)\/([^/]+)$/.exec(route);
    const byId = /^GET \/repositories\/(\d+)$/.exec(route);
    if (route !== "GET /" && route !== "GET /user" && !user && !repo && !byId)
      return this.notSimulated(request, response);
    const granted = this.authorize(request, response, API_DOCS);
    if (!granted) return;
    const scopes = { granted: granted.join(", ") };
    if (route === "GET /") return this.json(response, 200, this.apiRoot(), scopes);
    if (route === "GET /user") return this.json(response, 200, this.restUser(true), scopes);
    if (user) {
      if (user[1]!.toLowerCase() === this.login.toLowerCase())
        return this.json(response, 200, this.restUser(false), scopes);
      return this.json(
        response,
        404,
        { message: "Not Found", documentation_url: `${API_DOCS}/users/users#get-a-user` },
        scopes,
      );
    }
    if (byId) {
      // GET /repositories/{id}: the repository whatever it is called now.
      const found = [...this.repositories.values()].find(
        (candidate) =>
          String(candidate.databaseId) === byId[1] && this.visible(fullNameOf(candidate)),
      );
      if (!found)
        return this.json(
          response,
          404,
          { message: "Not Found", documentation_url: API_DOCS },
          scopes,
        );
      return this.json(response, 200, await this.restRepository(found), scopes);
    }
    const fullName = `${decodeURIComponent(repo![2]!)}/${decodeURIComponent(repo![3]!)}`;
    if (repo![1] === "DELETE") return this.deleteRepository(fullName, granted, response);
    const found = this.visible(fullName);
    if (!found)
      return this.json(
        response,
        404,
        { message: "Not Found", documentation_url: `${API_DOCS}/repos/repos#get-a-repository` },
        scopes,
      );
    this.json(response, 200, await this.restRepository(found), scopes);
  }

  /**
   * DELETE /repos/{owner}/{repo}: needs admin rights on the repository and, for an OAuth
   * token, the delete_repo scope; without either GitHub answers 403 with the same words.
   */
  private deleteRepository(fullName: string, granted: string[], response: ServerResponse): void {
    const docs = `${API_DOCS}/repos/repos#delete-a-repository`;
    const scopes = { granted: granted.join(", "), accepted: "delete_repo" };
    const repo = this.visible(fullName);
    if (!repo)
      return this.json(response, 404, { message: "Not Found", documentation_url: docs }, scopes);
    if (repo.owner !== this.login || !granted.includes("delete_repo"))
      return this.json(
        response,
        403,
        { message: "Must have admin rights to Repository.", documentation_url: docs },
        scopes,
      );
    const canonical = fullNameOf(repo);
    this.repositories.delete(keyOf(canonical));
    const pending = this.pendingFills.get(keyOf(canonical));
    if (pending) clearTimeout(pending.timer);
    this.pendingFills.delete(keyOf(canonical));
    this.git.remove(canonical);
    this.deleted.push(canonical);
    this.json(response, 204, null, scopes);
  }

  // ---- The OAuth device flow (github.com/login/…) -----------------------------------------

  /** Form fields of a POST, the way OAuth clients send them. */
  private formOf(request: ServiceRequest): URLSearchParams {
    return new URLSearchParams(request.body.toString("utf8"));
  }

  /** OAuth answers are form-encoded unless the client asks for JSON. */
  private oauthAnswer(
    request: ServiceRequest,
    response: ServerResponse,
    fields: Record<string, string>,
  ) {
    const json = /application\/json/.test(String(request.headers.accept ?? ""));
    const body = json ? JSON.stringify(fields) : new URLSearchParams(fields).toString();
    response.writeHead(200, {
      "Content-Type": json
        ? "application/json; charset=utf-8"
        : "application/x-www-form-urlencoded; charset=utf-8",
    });
    response.end(body);
  }

  private deviceCode(request: ServiceRequest, response: ServerResponse): void {
    const form = this.formOf(request);
    if (!form.get("client_id"))
      return this.oauthAnswer(request, response, {
        error: "unauthorized_client",
        error_description: "The client_id is missing.",
        error_uri: DEVICE_FLOW_DOCS,
      });
    const deviceCode = randomBytes(20).toString("hex");
    const entry: DeviceRequest = {
      userCode: newUserCode(),
      scopes: scopeList(form.get("scope") ?? ""),
      state: "pending",
    };
    this.deviceCodes.set(deviceCode, entry);
    this.deviceRequests.push(entry);
    for (const waiter of this.deviceWaiters.splice(0)) waiter(entry);
    this.oauthAnswer(request, response, {
      device_code: deviceCode,
      user_code: entry.userCode,
      verification_uri: "https://github.com/login/device",
      expires_in: "899",
      interval: String(this.deviceIntervalSeconds),
    });
  }

  private accessToken(request: ServiceRequest, response: ServerResponse): void {
    const form = this.formOf(request);
    const entry = this.deviceCodes.get(form.get("device_code") ?? "");
    const error = (code: string, description: string) =>
      this.oauthAnswer(request, response, {
        error: code,
        error_description: description,
        error_uri: DEVICE_FLOW_DOCS,
      });
    if (form.get("grant_type") !== "urn:ietf:params:oauth:grant-type:device_code")
      return error("unsupported_grant_type", "The grant type is not supported.");
    if (!entry || entry.state === "issued")
      return error("bad_verification_code", "The device_code provided is not valid.");
    if (entry.state === "pending")
      return error("authorization_pending", "The authorization request is still pending.");
    if (entry.state === "denied")
      return error("access_denied", "The authorization request was denied.");
    entry.state = "issued";
    const token = newToken();
    this.grants.set(token, [...entry.scopes]);
    this.oauthAnswer(request, response, {
      access_token: token,
      token_type: "bearer",
      scope: entry.scopes.join(","),
    });
  }

  private apiRoot() {
    const api = "https://api.github.com";
    return {
      current_user_url: `${api}/user`,
      repository_url: `${api}/repos/{owner}/{repo}`,
      user_url: `${api}/users/{user}`,
      user_repositories_url: `${api}/users/{user}/repos{?type,page,per_page,sort}`,
    };
  }

  private restUser(authenticated: boolean) {
    const html = `https://github.com/${this.login}`;
    const api = `https://api.github.com/users/${this.login}`;
    const mine = [...this.repositories.values()].filter((repo) => repo.owner === this.login);
    const publicUser = {
      login: this.login,
      id: this.userId,
      node_id: nodeId("U", this.userId),
      avatar_url: `https://avatars.githubusercontent.com/u/${this.userId}?v=4`,
      gravatar_id: "",
      url: api,
      html_url: html,
      repos_url: `${api}/repos`,
      type: "User",
      site_admin: false,
      name: null,
      company: null,
      blog: "",
      location: null,
      email: null,
      hireable: null,
      bio: null,
      twitter_username: null,
      public_repos: mine.filter((repo) => repo.visibility === "PUBLIC").length,
      public_gists: 0,
      followers: 0,
      following: 0,
      created_at: "2020-01-01T00:00:00Z",
      updated_at: "2024-01-01T00:00:00Z",
    };
    if (!authenticated) return publicUser;
    const privateCount = mine.filter((repo) => repo.visibility !== "PUBLIC").length;
    return {
      ...publicUser,
      private_gists: 0,
      total_private_repos: privateCount,
      owned_private_repos: privateCount,
      disk_usage: 0,
      collaborators: 0,
      two_factor_authentication: true,
      plan: { name: "free", space: 976562499, collaborators: 0, private_repos: 10000 },
    };
  }

  private async restRepository(repo: Repository) {
    const fullName = fullNameOf(repo);
    const empty = (await this.git.branches(fullName)).size === 0;
    return {
      id: repo.databaseId,
      node_id: repo.nodeId,
      name: repo.name,
      full_name: fullName,
      private: repo.visibility !== "PUBLIC",
      visibility: repo.visibility.toLowerCase(),
      owner: { login: repo.owner, type: repo.owner === this.login ? "User" : "Organization" },
      html_url: `https://github.com/${fullName}`,
      clone_url: `https://github.com/${fullName}.git`,
      description: repo.description,
      fork: false,
      is_template: repo.isTemplate,
      default_branch: "main",
      size: empty ? 0 : 1,
      created_at: timestamp(repo.createdAt),
      pushed_at: repo.pushedAt ? timestamp(repo.pushedAt) : timestamp(repo.createdAt),
      template_repository: repo.template ? { full_name: fullNameOf(repo.template) } : null,
    };
  }

  /** A repository the user can see: their own, or a public one. */
  private visible(fullName: string): Repository | undefined {
    const repo = this.repositories.get(keyOf(fullName));
    if (!repo) return undefined;
    return repo.owner === this.login || repo.visibility === "PUBLIC" ? repo : undefined;
  }

  private async graphql(
    request: ServiceRequest,
    response: ServerResponse,
    granted: string[],
  ): Promise<void> {
    const scopes = { granted: granted.join(", ") };
    let body: GraphQLRequest;
    try {
      body = JSON.parse(request.body.toString("utf8")) as GraphQLRequest;
      if (typeof body.query !== "string") throw new Error("no query");
    } catch {
      return this.json(
        response,
        400,
        { message: "Problems parsing JSON", documentation_url: GRAPHQL_DOCS },
        scopes,
      );
    }
    try {
      const answer = await execute(body, {
        query: this.queryRoot(),
        mutation: this.mutationRoot(),
      });
      this.json(response, 200, answer, scopes);
    } catch (error) {
      if (error instanceof UnknownFieldError || error instanceof GraphQLSyntaxError) {
        const operation =
          /\b(query|mutation)\s+([A-Za-z0-9_]+)/.exec(body.query)?.[2] ?? "anonymous";
        return this.notSimulated(request, response, ` (${operation}: ${error.message})`);
      }
      throw error;
    }
  }

  private queryRoot(): GraphObject {
    return {
      __typename: "Query",
      viewer: () => this.userNode(),
      repository: (args: Record<string, Value>) => {
        const fullName = `${String(args.owner)}/${String(args.name)}`;
        const repo = this.visible(fullName);
        if (!repo)
          throw new FieldError(
            "NOT_FOUND",
            `Could not resolve to a Repository with the name '${fullName}'.`,
          );
        return this.repositoryNode(repo);
      },
    };
  }

  private mutationRoot(): GraphObject {
    return {
      __typename: "Mutation",
      cloneTemplateRepository: (args: Record<string, Value>) => this.cloneTemplate(args.input),
    };
  }

  private userNode(): GraphObject {
    return {
      __typename: "User",
      __interfaces: ["Node", "Actor", "RepositoryOwner", "UniformResourceLocatable"],
      id: nodeId("U", this.userId),
      databaseId: this.userId,
      login: this.login,
      name: null,
      email: "",
      url: `https://github.com/${this.login}`,
      avatarUrl: `https://avatars.githubusercontent.com/u/${this.userId}?v=4`,
      organizations: () => ({
        __typename: "OrganizationConnection",
        nodes: [],
        totalCount: 0,
        pageInfo: { __typename: "PageInfo", hasNextPage: false, endCursor: null },
      }),
      repositories: (args: Record<string, Value>) => this.repositoryConnection(args),
    };
  }

  /**
   * User.repositories: the user's own repositories (only OWNER affiliation is simulated),
   * filtered by privacy and isFork, ordered as asked, in pages of `first` after a cursor.
   */
  private repositoryConnection(args: Record<string, Value>): GraphObject {
    const affiliations = args.ownerAffiliations;
    const owned = Array.isArray(affiliations) ? affiliations : [affiliations ?? "OWNER"];
    if (owned.some((affiliation) => affiliation !== "OWNER"))
      throw new UnknownFieldError(
        `User.repositories(ownerAffiliations: ${JSON.stringify(affiliations)})`,
      );
    const order = (args.orderBy ?? { field: "CREATED_AT", direction: "ASC" }) as Record<
      string,
      Value
    >;
    const time = (repo: Repository) =>
      (order.field === "PUSHED_AT" ? (repo.pushedAt ?? repo.createdAt) : repo.createdAt).getTime();
    const all = [...this.repositories.values()]
      .filter((repo) => repo.owner === this.login)
      .filter((repo) => typeof args.privacy !== "string" || repo.visibility === args.privacy)
      // No repository here is a fork.
      .filter(() => args.isFork !== true)
      .sort(
        (a, b) =>
          (order.direction === "DESC" ? time(b) - time(a) : time(a) - time(b)) ||
          a.databaseId - b.databaseId,
      );
    const first = Math.min(typeof args.first === "number" ? args.first : 100, 100);
    const after =
      typeof args.after === "string"
        ? Number(
            Buffer.from(args.after, "base64")
              .toString("utf8")
              .replace(/^cursor:/, ""),
          )
        : 0;
    const page = all.slice(after, after + first);
    const end = after + page.length;
    return {
      __typename: "RepositoryConnection",
      nodes: page.map((repo) => this.repositoryNode(repo)),
      totalCount: all.length,
      pageInfo: {
        __typename: "PageInfo",
        hasNextPage: end < all.length,
        endCursor: page.length > 0 ? Buffer.from(`cursor:${end}`).toString("base64") : null,
      },
    };
  }

  private ownerNode(login: string): GraphObject {
    if (login === this.login) return this.userNode();
    return {
      __typename: "Organization",
      __interfaces: ["Node", "Actor", "RepositoryOwner", "UniformResourceLocatable"],
      id: nodeId("O", 9919),
      login,
      name: login,
      url: `https://github.com/${login}`,
    };
  }

  private repositoryNode(repo: Repository): GraphObject {
    const fullName = fullNameOf(repo);
    const mine = repo.owner === this.login;
    const branches = () => this.git.branches(fullName);
    return {
      __typename: "Repository",
      __interfaces: ["Node", "RepositoryInfo", "UniformResourceLocatable"],
      id: repo.nodeId,
      databaseId: repo.databaseId,
      name: repo.name,
      nameWithOwner: fullName,
      owner: () => this.ownerNode(repo.owner),
      url: `https://github.com/${fullName}`,
      sshUrl: `git@github.com:${fullName}.git`,
      homepageUrl: null,
      description: repo.description,
      visibility: repo.visibility,
      isPrivate: repo.visibility !== "PUBLIC",
      isTemplate: repo.isTemplate,
      isFork: false,
      isArchived: false,
      isMirror: false,
      isLocked: false,
      isEmpty: async () => (await branches()).size === 0,
      createdAt: timestamp(repo.createdAt),
      updatedAt: timestamp(repo.pushedAt ?? repo.createdAt),
      pushedAt: repo.pushedAt ? timestamp(repo.pushedAt) : null,
      // An empty repository has no default branch ref until its first push.
      defaultBranchRef: async () =>
        (await branches()).has("main")
          ? { __typename: "Ref", name: "main", prefix: "refs/heads/" }
          : null,
      parent: null,
      templateRepository: () => (repo.template ? this.repositoryNode(repo.template) : null),
      viewerPermission: mine ? "ADMIN" : "READ",
      viewerCanAdminister: mine,
      hasIssuesEnabled: true,
      hasWikiEnabled: true,
      hasProjectsEnabled: true,
      hasDiscussionsEnabled: false,
      mergeCommitAllowed: true,
      rebaseMergeAllowed: true,
      squashMergeAllowed: true,
      autoMergeAllowed: false,
      deleteBranchOnMerge: false,
      stargazerCount: 0,
      forkCount: 0,
      primaryLanguage: null,
      licenseInfo: null,
    };
  }

  private async cloneTemplate(input: Value): Promise<GraphObject> {
    const fields = (input ?? {}) as Record<string, Value>;
    const source = [...this.repositories.values()].find(
      (repo) => repo.nodeId === fields.repositoryId,
    );
    if (!source || !this.visible(fullNameOf(source)))
      throw new FieldError(
        "NOT_FOUND",
        `Could not resolve to a node with the global id of '${String(fields.repositoryId)}'`,
      );
    if (fields.ownerId !== nodeId("U", this.userId))
      throw new FieldError(
        "NOT_FOUND",
        `Could not resolve to a node with the global id of '${String(fields.ownerId)}'`,
      );
    if (!source.isTemplate)
      throw new FieldError("UNPROCESSABLE", `${fullNameOf(source)} is not a template repository`);
    const name = normalizeRepositoryName(String(fields.name ?? ""));
    if (!name || /^\.+$/.test(name)) throw new FieldError("UNPROCESSABLE", "Name can't be blank");
    if (this.hasRepository(`${this.login}/${name}`))
      throw new FieldError("UNPROCESSABLE", "Name already exists on this account");
    const visibility = (["PUBLIC", "PRIVATE", "INTERNAL"] as const).find(
      (v) => v === fields.visibility,
    );
    if (!visibility)
      throw new FieldError("UNPROCESSABLE", `Invalid visibility: ${String(fields.visibility)}`);

    const repo = this.addRepository(`${this.login}/${name}`, { visibility, template: source });
    const fullName = fullNameOf(repo);
    await this.git.create(fullName);
    this.created.push({ repository: fullName, visibility, template: fullNameOf(source) });
    const fill = async () => {
      await this.git.copyTree(
        fullNameOf(source),
        "main",
        fullName,
        "main",
        "Initial commit",
        this.identity,
      );
      repo.pushedAt = new Date();
    };
    if (this.fillDelaySeconds > 0) {
      const timer = setTimeout(() => this.startFill(keyOf(fullName)), this.fillDelaySeconds * 1000);
      this.pendingFills.set(keyOf(fullName), { timer, fill });
    } else {
      await fill();
    }
    return {
      __typename: "CloneTemplateRepositoryPayload",
      clientMutationId: null,
      repository: this.repositoryNode(repo),
    };
  }

  // ---- git over smart HTTP ---------------------------------------------------------------

  private gitRefusal(response: ServerResponse, status: number, text: string): void {
    const headers: Record<string, string> = { "Content-Type": "text/plain; charset=utf-8" };
    // git asks its credential helper (gh, after `gh auth setup-git`) only after this challenge.
    if (status === 401) headers["WWW-Authenticate"] = 'Basic realm="GitHub"';
    response.writeHead(status, headers);
    response.end(text);
  }

  private async smartHttp(
    request: ServiceRequest,
    response: ServerResponse,
    owner: string,
    name: string,
    action: string,
  ): Promise<void> {
    const service = action === "info/refs" ? request.query.get("service") : action;
    const expectedMethod = action === "info/refs" ? "GET" : "POST";
    if (
      (service !== "git-upload-pack" && service !== "git-receive-pack") ||
      request.method !== expectedMethod
    )
      return this.notSimulated(request, response);
    const pushing = service === "git-receive-pack";
    const credential = credentialOf(request.headers);
    const repo = this.repositories.get(keyOf(`${owner}/${name}`));
    if (credential.kind === "token" && (this.tokenRevoked || !this.grants.has(credential.token)))
      return this.gitRefusal(
        response,
        401,
        "Invalid username or token. Password authentication is not supported for Git operations.\n",
      );
    const signedIn = credential.kind === "token";
    // Like GitHub, nobody unnamed learns whether a private repository exists.
    if (!signedIn && (pushing || !repo || repo.visibility !== "PUBLIC"))
      return this.gitRefusal(response, 401, "");
    if (!repo || !this.visible(fullNameOf(repo)))
      return this.gitRefusal(response, 404, "Repository not found.\n");
    const fullName = fullNameOf(repo);
    if (pushing && repo.owner !== this.login)
      return this.gitRefusal(
        response,
        403,
        `Permission to ${fullName}.git denied to ${this.login}.\n`,
      );

    const before = action === "git-receive-pack" ? await this.git.branches(fullName) : undefined;
    const answer = await runHttpBackend(request, {
      projectRoot: this.git.root,
      pathInfo: `/${fullName}.git/${action}`,
      remoteUser: signedIn ? this.login : undefined,
      home: path.join(this.folder, "home"),
    });
    // Pushes are told before git hears its answer: a test that reads them once `git push`
    // has ended must find them there.
    if (before && answer.status === 200) {
      const after = await this.git.branches(fullName);
      for (const [branch, sha] of after) {
        if (before.get(branch) === sha) continue;
        repo.pushedAt = new Date();
        const message = await this.git.subject(fullName, sha);
        const push: GitPush = { repository: fullName, branch, sha, message };
        this.pushes.push(push);
        this.onPush(push);
      }
    }
    sendBackendAnswer(response, answer);
  }
}
