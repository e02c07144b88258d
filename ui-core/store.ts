// What the page remembers between runs: projects, settings and creation checkpoints in the
// web view's local storage; the server access key in the system's credential store only.
import { DEFAULT_API_URL, DEFAULT_TEMPLATE_REPO } from "./constants";
import { errorText } from "./errors";
import { credentialService, fileService, hostCommands, pathService } from "./host";
import { mirrorProjectList, readListCopy } from "./project-list-copy";

export interface ProjectRecord {
  id: string;
  name: string;
  vercelUrl: string;
  localPath: string;
  apiKey: string;
  createdAt: string;
  /** When the folder was last deployed to production (ISO 8601 UTC), and from which commit. */
  publishedAt?: string;
  publishedCommit?: string;
  /**
   * What the app made on Vercel, recorded when it made it: its project's id and the team that
   * owns it (an older account without teams: the user's id), with the team's name then.
   */
  vercelProjectId?: string;
  vercelTeamId?: string;
  vercelTeamName?: string;
  /** The GitHub repository the app made: GitHub's id for it (kept through renames), and its "owner/name" then. */
  githubRepoId?: string;
  githubRepo?: string;
  /** A going back that started and has not finished: the version it goes back to. */
  goingBack?: GoingBackRecord;
  /** A deletion for good that started and has not finished. */
  deleting?: DeletionRecord;
}

/** What a deletion takes away, one part at a time, in this order. */
export const DELETION_PARTS = ["vercel", "github", "folder"] as const;
export type DeletionPart = (typeof DELETION_PARTS)[number];

/**
 * A deletion for good under way, written before its first step: what it deletes was found
 * and checked while everything was still in place, so finishing it later needs none of it.
 */
export interface DeletionRecord {
  readonly startedAt: string;
  /** "owner/name" on GitHub, or null when the app has no repository any more. */
  readonly repository: string | null;
  /** GitHub's id of that repository, checked again right before it is deleted. */
  readonly repositoryId?: string;
  /** The Vercel project of the folder's link, or null when it has none. */
  readonly vercelProjectId: string | null;
  /** The parts already gone. */
  readonly done: readonly DeletionPart[];
}

/** The version a going back aims at, kept until the folder, GitHub and the site all hold it. */
export interface GoingBackRecord {
  /** The deployment's id and own address. */
  readonly id: string;
  readonly url: string;
  /** The commit its files come from. */
  readonly commit: string;
  /** When the version was published (milliseconds since 1970). */
  readonly createdAt: number;
}

export interface PendingCreation {
  name: string;
  apiKey?: string;
  remoteId?: string;
  /** `gh repo create` was started after the name was found free on GitHub. */
  repoCreateStarted?: true;
  repoCreated?: true;
  repoReady?: true;
  envWritten?: true;
  /** When (ISO 8601) `vercel link` was started after the name was found free on Vercel. */
  vercelLinkStarted?: string;
  /** The id of the Vercel project this creation made. */
  vercelProjectId?: string;
  /** The repository this creation made, as GitHub identifies it. */
  githubRepoId?: string;
  githubRepo?: string;
  /** The Vercel team this creation makes its project in, chosen before anything was made. */
  vercelTeamId?: string;
  vercelTeamName?: string;
  vercelLinked?: true;
  vercelEnvSet?: true;
  vercelUrl?: string;
}

export interface AppSettings {
  adminToken: string;
  apiUrl: string;
  templateRepo: string;
}

export const STORAGE_KEYS = {
  projects: "velarto:projects",
  /** When the list was last stored (milliseconds, never going down): the host's copy has it too. */
  projectsRevision: "velarto:projects-revision",
  settings: "velarto:settings",
  pending: "velarto:pending",
} as const;

export const TEMPLATE_REPO_PATTERN = /^[A-Za-z0-9-]+\/[A-Za-z0-9._-]+$/;

export const KEY_MIGRATION_FAILED =
  "Não consegui acessar o cofre de senhas do sistema para guardar a chave de acesso. Ela continua salva como antes; tente de novo mais tarde.";
export const KEY_READ_FAILED =
  "Não consegui ler a chave de acesso do cofre de senhas do sistema. Abra as Configurações e informe a chave de novo, se precisar.";

const PROJECT_FIELDS = ["id", "name", "vercelUrl", "localPath", "apiKey", "createdAt"] as const;

type JsonObject = Record<string, unknown>;

/** Stored text parsed as JSON, or `fallback` when missing, empty or unreadable. */
function readTolerant(key: string, fallback: unknown): unknown {
  try {
    const text = window.localStorage.getItem(key);
    if (!text) return fallback;
    return JSON.parse(text);
  } catch {
    return fallback;
  }
}

/** Write failures (such as the quota) reach the caller. */
function write(key: string, value: unknown): void {
  window.localStorage.setItem(key, JSON.stringify(value));
}

function isObject(value: unknown): value is JsonObject {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** A stored object as a map without a prototype, so any name is an ordinary key. */
function readObject(key: string): JsonObject {
  const value = readTolerant(key, null);
  return Object.assign(Object.create(null) as JsonObject, isObject(value) ? value : {});
}

function isProjectRecord(value: unknown): value is ProjectRecord {
  return isObject(value) && PROJECT_FIELDS.every((field) => typeof value[field] === "string");
}

const OPTIONAL_PROJECT_FIELDS = [
  "publishedAt",
  "publishedCommit",
  "vercelProjectId",
  "vercelTeamId",
  "vercelTeamName",
  "githubRepoId",
  "githubRepo",
] as const;

function isGoingBackRecord(value: unknown): value is GoingBackRecord {
  return (
    isObject(value) &&
    typeof value.id === "string" &&
    typeof value.url === "string" &&
    typeof value.commit === "string" &&
    /^[0-9a-f]{7,40}$/.test(value.commit) &&
    typeof value.createdAt === "number"
  );
}

function isDeletionRecord(value: unknown): value is DeletionRecord {
  const text = (field: unknown) => field === null || (typeof field === "string" && field !== "");
  return (
    isObject(value) &&
    typeof value.startedAt === "string" &&
    text(value.repository) &&
    text(value.vercelProjectId) &&
    (value.repositoryId === undefined ||
      (typeof value.repositoryId === "string" && value.repositoryId !== "")) &&
    Array.isArray(value.done) &&
    value.done.every((part) => (DELETION_PARTS as readonly unknown[]).includes(part))
  );
}

/** The record without optional fields of the wrong type: a damaged one is simply not known. */
function withValidOptionals(record: ProjectRecord): ProjectRecord {
  const copy: Record<string, unknown> = { ...record };
  for (const field of OPTIONAL_PROJECT_FIELDS) {
    if (field in copy && typeof copy[field] !== "string") delete copy[field];
  }
  if ("goingBack" in copy && !isGoingBackRecord(copy.goingBack)) delete copy.goingBack;
  // A damaged deletion record is kept out of sight rather than read: deleting on a guess is
  // worse than a card that offers the deletion again.
  if ("deleting" in copy && !isDeletionRecord(copy.deleting)) delete copy.deleting;
  return copy as unknown as ProjectRecord;
}

/** Valid projects of a stored list, newest first; equal dates keep their stored order. */
function validProjects(value: unknown): ProjectRecord[] {
  if (!Array.isArray(value)) return [];
  return value
    .filter(isProjectRecord)
    .map(withValidOptionals)
    .sort((a, b) => b.createdAt.localeCompare(a.createdAt));
}

/** Valid stored projects, newest first; equal dates keep their stored order. */
export function loadProjects(): ProjectRecord[] {
  return validProjects(readTolerant(STORAGE_KEYS.projects, []));
}

/** The revision the web view's list was last stored under; 0 for one stored by an earlier release. */
function storedRevision(): number {
  const value = readTolerant(STORAGE_KEYS.projectsRevision, 0);
  return typeof value === "number" && Number.isSafeInteger(value) && value > 0 ? value : 0;
}

/**
 * Stores the list under a new revision, then hands a copy with that revision to the host. The
 * web view writes its storage lazily and the host its copy at once, so after a crash or a quick
 * close either may be the newer; the revision tells which.
 */
function writeProjects(list: readonly ProjectRecord[]): void {
  const revision = Math.max(Date.now(), storedRevision() + 1);
  write(STORAGE_KEYS.projects, list);
  write(STORAGE_KEYS.projectsRevision, revision);
  mirrorProjectList(list, revision);
}

/** The stored record of `id`, or null when it is not stored. */
export function loadProject(id: string): ProjectRecord | null {
  return loadProjects().find((project) => project.id === id) ?? null;
}

/** Puts `record` first, replacing any stored record with the same id. */
export function addProject(record: ProjectRecord): ProjectRecord[] {
  const list = [record, ...loadProjects().filter((p) => p.id !== record.id)];
  writeProjects(list);
  return list;
}

/** Replaces the stored record with the same id where it stands; unknown ids change nothing. */
export function updateProject(record: ProjectRecord): ProjectRecord[] {
  const list = loadProjects().map((p) => (p.id === record.id ? record : p));
  writeProjects(list);
  return list;
}

export function removeProject(id: string): ProjectRecord[] {
  const list = loadProjects().filter((p) => p.id !== id);
  writeProjects(list);
  return list;
}

/** Puts a removed record back where its date places it (undoing a removal). */
export function restoreProject(record: ProjectRecord): ProjectRecord[] {
  writeProjects([record, ...loadProjects().filter((p) => p.id !== record.id)]);
  return loadProjects();
}

/** The project key the app's .env.local holds, or "" when it cannot be read. */
async function keyFromEnvFile(folder: string): Promise<string> {
  try {
    const path = await pathService.join(folder, ".env.local");
    if (!(await fileService.exists(path))) return "";
    const line = (await fileService.readTextFile(path))
      .split(/\r?\n/)
      .find((text) => text.startsWith("NEXT_PUBLIC_PROJECT_KEY="));
    return line?.slice("NEXT_PUBLIC_PROJECT_KEY=".length).trim() ?? "";
  } catch {
    return "";
  }
}

/**
 * The list at start, made whole from the host's copy: the newer of the two lists wins (a
 * removal stays a removal, an app made just before a crash stays), each project key the copy
 * lacks taken from the web view's record or read back from the app's .env.local. Lists stored
 * by earlier releases carry no revision: then an empty or missing web view list is filled from
 * the copy, and the web view's list wins otherwise. A copy older than the web view's list is
 * written anew. Never rejects.
 */
export async function restoreProjectList(): Promise<ProjectRecord[]> {
  const own = loadProjects();
  const ownRevision = storedRevision();
  let copy: ProjectRecord[] = [];
  let copyRevision = -1;
  try {
    const text = await hostCommands.readProjectListCopy();
    const read = typeof text === "string" && text !== "" ? readListCopy(text) : null;
    if (read) {
      copyRevision = read.revision;
      copy = validProjects(
        read.projects.map((item: unknown) =>
          isObject(item) && !("apiKey" in item) ? { ...item, apiKey: "" } : item,
        ),
      );
    }
  } catch {
    // No copy to be had: the web view's list stands as it is.
  }
  const copyWins =
    copyRevision > ownRevision ||
    (copyRevision === 0 && ownRevision === 0 && own.length === 0 && copy.length > 0);
  if (!copyWins) {
    if (copyRevision < ownRevision || (copy.length === 0 && own.length > 0)) {
      mirrorProjectList(own, ownRevision);
    }
    return own;
  }
  const keys = new Map(own.map((record) => [record.id, record.apiKey]));
  const restored = await Promise.all(
    copy.map(async (record) => ({
      ...record,
      apiKey: keys.get(record.id) || (await keyFromEnvFile(record.localPath)),
    })),
  );
  try {
    write(STORAGE_KEYS.projects, restored);
    write(STORAGE_KEYS.projectsRevision, copyRevision);
  } catch {
    // Shown all the same; the next change stores it.
  }
  return loadProjects().length > 0 ? loadProjects() : restored;
}

// Each checkpoint and the only shape it may have; anything else is damage.
const PENDING_FIELDS = {
  apiKey: "text",
  remoteId: "text",
  repoCreateStarted: "true",
  repoCreated: "true",
  repoReady: "true",
  envWritten: "true",
  vercelLinkStarted: "text",
  vercelProjectId: "text",
  vercelTeamId: "text",
  vercelTeamName: "text",
  githubRepoId: "text",
  githubRepo: "text",
  vercelLinked: "true",
  vercelEnvSet: "true",
  vercelUrl: "text",
} as const satisfies Record<Exclude<keyof PendingCreation, "name">, "text" | "true">;

/**
 * The checkpoints of `name`'s creation, or a fresh record; stores nothing. A damaged
 * checkpoint (a field of the wrong type, an empty text) is ignored, so its step runs again
 * rather than being skipped on a guess.
 */
export function loadPending(name: string): PendingCreation {
  const entry = readObject(STORAGE_KEYS.pending)[name];
  const pending: Record<string, unknown> = { name };
  if (!isObject(entry)) return pending as unknown as PendingCreation;
  for (const [field, shape] of Object.entries(PENDING_FIELDS)) {
    const value = entry[field];
    if (shape === "true" ? value === true : typeof value === "string" && value !== "") {
      pending[field] = value;
    }
  }
  return pending as unknown as PendingCreation;
}

export function savePending(pending: PendingCreation): void {
  const map = readObject(STORAGE_KEYS.pending);
  map[pending.name] = pending;
  write(STORAGE_KEYS.pending, map);
}

export function clearPending(name: string): void {
  const map = readObject(STORAGE_KEYS.pending);
  delete map[name];
  write(STORAGE_KEYS.pending, map);
}

/** Trims, drops trailing slashes, then a final "/api" or "/api/v1" in any case. */
export function normalizeBaseUrl(text: string): string {
  return text
    .trim()
    .replace(/\/+$/, "")
    .replace(/\/api(?:\/v1)?$/i, "");
}

function usable(value: unknown): value is string {
  return typeof value === "string" && value.trim() !== "";
}

function withoutPlainKey(record: JsonObject): JsonObject {
  const { adminToken: _dropped, ...rest } = record;
  return rest;
}

function report(onProblem: ((message: string) => void) | undefined, message: string): void {
  try {
    onProblem?.(message);
  } catch {
    // Reporting is best effort; the settings are still returned.
  }
}

/**
 * The settings kept in local storage, read at once: everything but the access key, which
 * lives in the credential store and may take a while to arrive (`loadSettings`).
 */
export function loadPlainSettings(): Omit<AppSettings, "adminToken"> {
  const record = readObject(STORAGE_KEYS.settings);
  return {
    apiUrl: usable(record.apiUrl) ? record.apiUrl : DEFAULT_API_URL,
    templateRepo: usable(record.templateRepo) ? record.templateRepo : DEFAULT_TEMPLATE_REPO,
  };
}

/**
 * The current settings; the key comes from the credential store, or is moved there once from
 * an older plain record. Never rejects: problems with the credential store go to `onProblem`.
 */
export async function loadSettings(onProblem?: (message: string) => void): Promise<AppSettings> {
  const record = readObject(STORAGE_KEYS.settings);
  const apiUrl = usable(record.apiUrl) ? record.apiUrl : DEFAULT_API_URL;
  const templateRepo = usable(record.templateRepo) ? record.templateRepo : DEFAULT_TEMPLATE_REPO;
  const settings = (adminToken: string): AppSettings => ({ adminToken, apiUrl, templateRepo });
  const plainKey = usable(record.adminToken) ? record.adminToken.trim() : "";

  let storedKey = "";
  try {
    const secret = await credentialService.read();
    storedKey = typeof secret === "string" ? secret.trim() : "";
  } catch {
    // Without reading the store we cannot know whether writing would overwrite a newer key,
    // so the plain key (if any) stays where it is and serves this session.
    report(onProblem, plainKey ? KEY_MIGRATION_FAILED : KEY_READ_FAILED);
    return settings(plainKey);
  }

  if (storedKey) {
    // A plain copy left behind by an interrupted move is a secret in the clear; the store wins.
    if ("adminToken" in record) rewriteSettings(withoutPlainKey(record));
    return settings(storedKey);
  }
  if (!plainKey) return settings("");

  try {
    await credentialService.write(plainKey);
  } catch {
    report(onProblem, KEY_MIGRATION_FAILED);
    return settings(plainKey);
  }
  rewriteSettings(withoutPlainKey(record));
  return settings(plainKey);
}

function rewriteSettings(record: JsonObject): void {
  try {
    write(STORAGE_KEYS.settings, record);
  } catch {
    // The key is already safe in the credential store; the next read tries again.
  }
}

/**
 * Stores the settings as typed by the user and returns what was stored. When the credential
 * store refuses the key, the address and template are still stored and the promise rejects.
 */
export async function saveSettings(input: AppSettings): Promise<AppSettings> {
  const adminToken = input.adminToken.trim();
  const apiUrl = normalizeBaseUrl(input.apiUrl) || DEFAULT_API_URL;
  const templateRepo = input.templateRepo.trim() || DEFAULT_TEMPLATE_REPO;

  let credentialError: unknown = null;
  try {
    if (adminToken) await credentialService.write(adminToken);
    else await credentialService.remove();
  } catch (e) {
    credentialError = e ?? new Error("erro desconhecido");
  }

  const record: JsonObject = { apiUrl, templateRepo };
  if (credentialError !== null && adminToken) {
    // Keep a key that was never moved into the store rather than lose it; the new key is
    // never written in the clear.
    const previous = readObject(STORAGE_KEYS.settings).adminToken;
    if (usable(previous)) record.adminToken = previous;
  }
  write(STORAGE_KEYS.settings, record);

  if (credentialError !== null) {
    throw new Error(
      `Não consegui guardar a chave de acesso no cofre de senhas do sistema: ${errorText(credentialError)}`,
    );
  }
  return { adminToken, apiUrl, templateRepo };
}
