import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ApiError } from "./api";
import { CreationError } from "./creation-error";
import { MIGRATION_PROMPT } from "./legacy";
import { vercelNameState } from "./name-check";
import {
  alreadyCreatingMessage,
  CREATION_STEPS,
  createProject,
  foreignRepository,
  projectSlug,
  projectsRoot,
  validateProjectName,
  type CreationResult,
} from "./pipeline";
import type { ToolResult, ToolRunOptions } from "./runner";
import type { AppSettings, PendingCreation, ProjectRecord } from "./store";
import { installFakeHost, type FakeHost } from "./testing/fake-host";

// ---- Doubles of the store, the server client and the runner ------------------------------

const state = vi.hoisted(() => ({
  projects: [] as ProjectRecord[],
  pending: {} as Record<string, PendingCreation>,
  settings: { adminToken: "", apiUrl: "", templateRepo: "" } as AppSettings,
  settingsProblem: null as string | null,
  /** Everything that happened, in order: progress, tool runs, host calls, storage writes. */
  log: [] as string[],
}));

// The pure helpers are the real ones; storage is an in-memory double that logs its writes.
vi.mock("./store", async (importOriginal) => {
  const real = await importOriginal<typeof import("./store")>();
  return {
    TEMPLATE_REPO_PATTERN: real.TEMPLATE_REPO_PATTERN,
    normalizeBaseUrl: real.normalizeBaseUrl,
    loadProjects: () => [...state.projects],
    addProject: vi.fn((record: ProjectRecord) => {
      state.log.push(`addProject ${record.name}`);
      state.projects = [record, ...state.projects.filter((p) => p.id !== record.id)];
      return [...state.projects];
    }),
    loadPending: (name: string) => structuredClone(state.pending[name] ?? { name }),
    savePending: (record: PendingCreation) => {
      const fields = Object.keys(record).filter(
        (key) => key !== "name" && !(key in (state.pending[record.name] ?? {})),
      );
      state.log.push(`checkpoint ${fields.join(",")}`);
      state.pending[record.name] = structuredClone(record);
    },
    clearPending: (name: string) => {
      state.log.push(`clearPending ${name}`);
      delete state.pending[name];
    },
    loadSettings: async (onProblem?: (message: string) => void) => {
      if (state.settingsProblem) onProblem?.(state.settingsProblem);
      return { ...state.settings };
    },
  };
});

const api = vi.hoisted(() => ({ registerProject: vi.fn() }));

// The real ApiError, so the pipeline is tested against what the server client throws.
vi.mock("./api", async (importOriginal) => ({
  ...(await importOriginal<typeof import("./api")>()),
  registerProject: api.registerProject,
}));

type ToolScript = (
  args: string[],
  folder: string | null,
  options: ToolRunOptions,
) => Partial<ToolResult> | Promise<Partial<ToolResult>>;

const runner = vi.hoisted(() => ({
  scripts: [] as [string, ToolScript][],
  runTool: vi.fn(),
  openClaudeCode: vi.fn(),
}));

vi.mock("./runner", () => ({ runTool: runner.runTool, openClaudeCode: runner.openClaudeCode }));

// ---- The scripted world ------------------------------------------------------------------

const DOCS = "/home/ana/Documents";
const ROOT = `${DOCS}/VelartoProjects`;
const NAME = "meu-app";
const FOLDER = `${ROOT}/${NAME}`;
const MANIFEST = `${FOLDER}/package.json`;
const TEMPLATE = "orvessa/velarto-template";
// The CLI's standard error through a pipe (60.1.3); standard output is the deployment's address.
const DEPLOY_OUTPUT = [
  "Deploying ana/meu-app",
  "  Inspect         https://vercel.com/ana/meu-app/AbC123",
  "  Production      https://meu-app-abc123xyz-ana.vercel.app",
  "Building…",
  "Running build in Washington, D.C., USA (East) – iad1",
  "Build Completed in /vercel/output [31s]",
  "  Production      https://meu-app-abc123xyz-ana.vercel.app",
  "Completing…",
  "▲ Aliased         https://meu-app.vercel.app",
];
const DEPLOYMENT = "https://meu-app-abc123xyz-ana.vercel.app";
const EXPORT = `${FOLDER}/.git/velarto-publicacao`;

const PROJECT_JSON = `${FOLDER}/.vercel/project.json`;
/** GitHub's id of the repository `gh repo create` makes. */
const REPO_ID = 610000001;
/** The account's personal team, where its projects go. */
const TEAM = "team_ana";
const USER_ANSWER = JSON.stringify({
  user: { id: "usr_ana", username: "ana", defaultTeamId: TEAM, version: "northstar" },
});
const teamsAnswer = (teams: { id: string; name: string; role: string }[]) =>
  JSON.stringify({
    teams: teams.map((team) => ({ ...team, slug: team.name, membership: { role: team.role } })),
  });
/** The value the command line gives `--scope`. */
const scopeOf = (args: string[]) => args[args.indexOf("--scope") + 1];
const NO_REPOSITORY = (name: string) =>
  `GraphQL: Could not resolve to a Repository with the name 'ana/${name}'. (repository)`;

let fake: FakeHost;
/** The GitHub account's repositories and the Vercel scope's projects, by name. */
let repositories: Set<string>;
let vercelProjects: Map<string, { id: string; createdAt: number }>;
let existing: Set<string>;
let written: Map<string, string>;
let waits: number[];

const ok = (fields: Partial<ToolResult> = {}): Partial<ToolResult> => ({ ...fields });
const fail = (fields: Partial<ToolResult> = {}): Partial<ToolResult> => ({
  success: false,
  code: 1,
  ...fields,
});

/** Replaces how one command (matched by its leading words) behaves. */
function onTool(prefix: string, script: ToolScript): void {
  runner.scripts.unshift([prefix, script]);
}

function defaultScripts(): [string, ToolScript][] {
  return [
    [
      "gh repo view",
      (args) =>
        repositories.has(args[2]!)
          ? ok({ stdout: `{"name":"${args[2]}"}\n` })
          : fail({ stderr: NO_REPOSITORY(args[2]!) }),
    ],
    [
      "vercel project inspect",
      (args) => {
        const project = vercelProjects.get(args[2]!);
        if (!project) return fail({ stderr: `Error: There is no project for "${args[2]}"` });
        return ok({
          stdout: JSON.stringify({ ...project, name: args[2], owner: { slug: "ana" } }),
        });
      },
    ],
    [
      "git config --get remote.origin.url",
      () => ok({ stdout: `https://github.com/ana/${NAME}.git\n` }),
    ],
    [
      "gh api --hostname github.com repos/",
      (args) =>
        ok({
          stdout: JSON.stringify({
            id: REPO_ID,
            full_name: args[3]!.replace(/^repos\//, ""),
            template_repository: { full_name: TEMPLATE },
          }),
        }),
    ],
    ["vercel api /v2/user", () => ok({ stdout: USER_ANSWER })],
    [
      "vercel api /v2/teams",
      () => ok({ stdout: teamsAnswer([{ id: TEAM, name: "ana", role: "OWNER" }]) }),
    ],
    [
      "vercel link",
      (args) => {
        const name = args[3]!;
        if (!vercelProjects.has(name)) {
          vercelProjects.set(name, { id: "prj_novo", createdAt: Date.now() });
        }
        existing.add(PROJECT_JSON);
        written.set(
          PROJECT_JSON,
          JSON.stringify({
            projectId: vercelProjects.get(name)!.id,
            orgId: scopeOf(args),
            projectName: name,
          }),
        );
        return ok({ stderr: `✓ Linked ana/${name}` });
      },
    ],
    [
      "gh repo create",
      () => {
        repositories.add(NAME);
        existing.add(FOLDER).add(MANIFEST);
        return ok({ stderr: `✓ Created repository ana/${NAME} on GitHub` });
      },
    ],
    [
      "gh repo clone",
      () => {
        existing.add(FOLDER).add(MANIFEST);
        return ok();
      },
    ],
    [
      "vercel deploy",
      (_args, _folder, options) => {
        for (const line of DEPLOY_OUTPUT) options.onLine?.(line, "stderr");
        return ok({ stdout: DEPLOYMENT, stderr: DEPLOY_OUTPUT.join("\n") });
      },
    ],
    ["git rev-parse HEAD", () => ok({ stdout: "3f9c2ab\n" })],
    ["git rev-parse --git-path", () => ok({ stdout: ".git/velarto-publicacao\n" })],
    ["", () => ok()],
  ];
}

function toolCalls(prefix = ""): { command: string; folder: string | null; timeoutMs?: number }[] {
  return runner.runTool.mock.calls
    .map(([id, args, folder, options]) => ({
      command: [id, ...(args as string[])].join(" "),
      folder: folder as string | null,
      timeoutMs: (options as ToolRunOptions | undefined)?.timeoutMs,
    }))
    .filter((call) => call.command.startsWith(prefix));
}

beforeEach(() => {
  vi.resetAllMocks();
  state.projects = [];
  state.pending = {};
  state.settings = {
    adminToken: "chave-secreta",
    apiUrl: "https://api.velarto.app",
    templateRepo: TEMPLATE,
  };
  state.settingsProblem = null;
  state.log = [];
  existing = new Set([DOCS]);
  written = new Map();
  repositories = new Set();
  vercelProjects = new Map();
  waits = [];
  runner.scripts = defaultScripts();

  runner.runTool.mockImplementation(
    async (id: string, args: string[], folder: string | null, options: ToolRunOptions = {}) => {
      const command = [id, ...args].join(" ");
      state.log.push(`run ${command}`);
      const script = runner.scripts.find(([prefix]) => command.startsWith(prefix))![1];
      const result = await script(args, folder, options);
      return {
        success: true,
        stdout: "",
        stderr: "",
        code: 0,
        timedOut: false,
        spawnFailed: false,
        ...result,
      };
    },
  );
  runner.openClaudeCode.mockImplementation(async (folder: string, prompt?: string) => {
    state.log.push(`openClaudeCode ${folder}${prompt ? " +prompt" : ""}`);
  });
  api.registerProject.mockImplementation(async () => {
    state.log.push("registerProject");
    return { id: "17", apiKey: "pk_live_123" };
  });

  fake = installFakeHost();
  fake.handle("path.documentDir", () => DOCS);
  fake.handle("path.join", ({ parts }) => (parts as string[]).join("/"));
  fake.handle("path.resolve", ({ parts }) => (parts as string[]).filter(Boolean).join("/"));
  fake.handle("fs.exists", ({ path }) => existing.has(path as string));
  fake.handle("fs.readTextFile", ({ path }) => written.get(path as string) ?? "{}");
  fake.handle("fs.mkdir", ({ path }) => {
    existing.add(path as string);
  });
  fake.handle("fs.readTextFile", ({ path }) => {
    const text = written.get(path as string);
    if (text === undefined) throw new Error(`ENOENT: ${path as string}`);
    return text;
  });
  fake.handle("fs.writeTextFile", ({ path, contents }) => {
    state.log.push(`write ${path}`);
    written.set(path as string, contents as string);
  });
  fake.handle("vercel_env_add", ({ name }) => {
    state.log.push(`env ${name}`);
    return "Added Environment Variable";
  });
  fake.handle("import_legacy_files", () => {
    state.log.push("import");
    return { files: 3, bytes: 1048576, skipped: 0, destination: `${FOLDER}/_legacy_reference` };
  });
});

afterEach(() => {
  fake.uninstall();
  vi.useRealTimers();
});

interface Progress {
  step: number;
  text: string;
}

async function create(
  sources: string[] = [],
): Promise<{ result?: CreationResult; error?: unknown; progress: Progress[] }> {
  const progress: Progress[] = [];
  const onProgress = (step: number, text: string) => {
    state.log.push(`progress ${step} ${text}`);
    progress.push({ step, text });
  };
  try {
    const result = await createProject(NAME, onProgress, {
      legacySources: sources,
      wait: async (ms) => {
        state.log.push(`wait ${ms}`);
        waits.push(ms);
      },
    });
    return { result, progress };
  } catch (error) {
    return { error, progress };
  }
}

function expectCreationError(
  error: unknown,
  expected: { step: number; message: string; action?: unknown; details?: string },
): void {
  expect(error).toBeInstanceOf(CreationError);
  const failure = error as CreationError;
  expect({
    step: failure.step,
    message: failure.message,
    action: failure.action,
    details: failure.details,
  }).toEqual(expected);
}

function expectStepsNeverDecrease(progress: Progress[]): void {
  const steps = progress.map((p) => p.step);
  expect(steps).toEqual([...steps].sort((a, b) => a - b));
}

// ---- Names and addresses -----------------------------------------------------------------

describe("projectSlug", () => {
  it.each([
    ["Vistoria de Imóveis!", "vistoria-de-imoveis-"],
    ["Meu App", "meu-app"],
    ["Meu App ", "meu-app-"],
    ["  --Olá__Mundo--  ", "ola-mundo-"],
    ["Ação & Reação 2024", "acao-reacao-2024"],
    ["-abc", "abc"],
    ["---abc", "abc"],
    ["ÇÃÕ", "cao"],
    ["日本", ""],
    ["a".repeat(60), "a".repeat(48)],
    [`${"ab-".repeat(16)}xyz`, "ab-".repeat(16)],
  ])("%j → %j", (typed, expected) => {
    expect(projectSlug(typed)).toBe(expected);
  });
});

describe("validateProjectName", () => {
  const existingNames = ["loja-da-ana", "vistoria"];
  it.each([
    ["ab", "Use pelo menos 3 caracteres."],
    ["", "Use pelo menos 3 caracteres."],
    ["a-", "Use pelo menos 3 caracteres."],
    ["meu-app-", "Use apenas letras minúsculas, números e hífens (sem hífen no fim)."],
    ["-meu", "Use apenas letras minúsculas, números e hífens (sem hífen no fim)."],
    ["meu--app", "Use apenas letras minúsculas, números e hífens (sem hífen no fim)."],
    ["Meu-app", "Use apenas letras minúsculas, números e hífens (sem hífen no fim)."],
    ["meu_app", "Use apenas letras minúsculas, números e hífens (sem hífen no fim)."],
    ["vistoria", "Já existe um aplicativo com esse nome."],
    ["loja-da-ana", "Já existe um aplicativo com esse nome."],
    ["abc", null],
    ["app-2024-v2", null],
    ["123", null],
  ])("%j", (name, expected) => {
    expect(validateProjectName(name, existingNames)).toBe(expected);
  });
});

it("projectsRoot is VelartoProjects inside Documents", async () => {
  await expect(projectsRoot()).resolves.toBe(ROOT);
});

it("has five step labels", () => {
  expect(CREATION_STEPS).toEqual([
    "Registrando projeto no servidor...",
    "Baixando estrutura do template...",
    "Configurando banco de dados e credenciais...",
    "Conectando com a Vercel e gerando link...",
    "Pronto! Abrindo Claude Code...",
  ]);
});

// ---- A whole creation --------------------------------------------------------------------

describe("createProject, fresh run", () => {
  it("reports the steps in order and stores the project", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(new Date("2026-03-04T05:06:07.089Z"));

    const { result, error, progress } = await create();

    expect(error).toBeUndefined();
    expect(progress).toEqual([
      { step: 1, text: "Verificando configurações..." },
      { step: 1, text: "Verificando conta do GitHub..." },
      { step: 1, text: "Verificando conta da Vercel..." },
      { step: 1, text: "Verificando os times da sua conta da Vercel..." },
      { step: 1, text: "Verificando se o nome está livre no GitHub..." },
      { step: 1, text: "Verificando se o nome está livre na Vercel..." },
      { step: 1, text: "Registrando projeto no servidor..." },
      { step: 2, text: `Criando repositório privado a partir de ${TEMPLATE}...` },
      { step: 3, text: "Gravando .env.local com as credenciais do projeto..." },
      { step: 4, text: "Vinculando projeto à Vercel..." },
      { step: 4, text: "Configurando NEXT_PUBLIC_API_URL na Vercel..." },
      { step: 4, text: "Configurando NEXT_PUBLIC_PROJECT_KEY na Vercel..." },
      { step: 4, text: "Publicando em produção (pode levar alguns minutos)..." },
      ...DEPLOY_OUTPUT.map((line) => ({ step: 4, text: `Vercel: ${line.trim()}` })),
      { step: 5, text: "Abrindo Claude Code no terminal..." },
    ]);
    const project = {
      id: "17",
      name: NAME,
      vercelUrl: "https://meu-app.vercel.app",
      localPath: FOLDER,
      apiKey: "pk_live_123",
      createdAt: "2026-03-04T05:06:07.089Z",
      // What is live: the commit the deployment was made from.
      publishedAt: "2026-03-04T05:06:07.089Z",
      publishedCommit: "3f9c2ab",
      // What it made on Vercel, known by ids from here on.
      vercelProjectId: "prj_novo",
      vercelTeamId: TEAM,
      vercelTeamName: "ana",
      githubRepoId: String(REPO_ID),
      githubRepo: `ana/${NAME}`,
    };
    expect(result).toEqual({ project, warnings: [], imported: null });
    expect(state.projects).toEqual([project]);
    expect(state.pending).toEqual({});
    expect(runner.openClaudeCode).toHaveBeenCalledWith(FOLDER, undefined);
  });

  it("runs every tool with its arguments, folder and time-out", async () => {
    await create();
    expect(toolCalls()).toEqual([
      { command: "gh auth status", folder: null, timeoutMs: 30000 },
      {
        command: "gh config set git_protocol https --host github.com",
        folder: null,
        timeoutMs: 30000,
      },
      { command: "gh auth setup-git --hostname github.com", folder: null, timeoutMs: 30000 },
      { command: "git --version", folder: null, timeoutMs: 30000 },
      { command: "vercel whoami", folder: null, timeoutMs: 60000 },
      { command: "vercel api /v2/user --raw", folder: null, timeoutMs: 60000 },
      { command: "vercel api /v2/teams --raw", folder: null, timeoutMs: 60000 },
      // The name is free on both sides before anything is made, and again just before the link.
      { command: `gh repo view ${NAME} --json name`, folder: null, timeoutMs: 30000 },
      {
        command: `vercel project inspect ${NAME} --json --scope ${TEAM}`,
        folder: null,
        timeoutMs: 60000,
      },
      {
        command: `gh repo create ${NAME} --template ${TEMPLATE} --private --clone`,
        folder: ROOT,
        timeoutMs: 300000,
      },
      {
        command: "git rev-parse --abbrev-ref --symbolic-full-name @{upstream}",
        folder: FOLDER,
        timeoutMs: 30000,
      },
      // The repository known by GitHub's id from here on.
      { command: "git config --get remote.origin.url", folder: FOLDER, timeoutMs: 30000 },
      { command: `gh api --hostname github.com repos/ana/${NAME}`, folder: null, timeoutMs: 60000 },
      {
        command: `vercel project inspect ${NAME} --json --scope ${TEAM}`,
        folder: null,
        timeoutMs: 60000,
      },
      {
        command: `vercel link --yes --project ${NAME} --scope ${TEAM}`,
        folder: FOLDER,
        timeoutMs: 180000,
      },
      { command: `vercel git disconnect --yes --scope ${TEAM}`, folder: FOLDER, timeoutMs: 60000 },
      { command: "git check-ignore -q -- .env.local", folder: FOLDER, timeoutMs: 30000 },
      { command: "git check-ignore -q -- .vercel/project.json", folder: FOLDER, timeoutMs: 30000 },
      {
        command: "git check-ignore -q -- node_modules/.package-lock.json",
        folder: FOLDER,
        timeoutMs: 30000,
      },
      { command: "git status --porcelain", folder: FOLDER, timeoutMs: 30000 },
      { command: "git fetch --quiet origin", folder: FOLDER, timeoutMs: 120000 },
      {
        command: "git rev-parse --abbrev-ref --symbolic-full-name @{upstream}",
        folder: FOLDER,
        timeoutMs: 30000,
      },
      {
        command: "git rev-list --left-right --count HEAD...@{upstream}",
        folder: FOLDER,
        timeoutMs: 30000,
      },
      { command: "git log -1 --format=%H%n%s", folder: FOLDER, timeoutMs: 30000 },
      // The deployment is made from a clean copy of the commit, inside git's own folder.
      { command: "git rev-parse --git-path velarto-publicacao", folder: FOLDER, timeoutMs: 30000 },
      { command: `git worktree remove --force ${EXPORT}`, folder: FOLDER, timeoutMs: 30000 },
      { command: "git worktree prune", folder: FOLDER, timeoutMs: 30000 },
      {
        command: `git worktree add --detach --force ${EXPORT} HEAD`,
        folder: FOLDER,
        timeoutMs: 30000,
      },
      { command: `vercel deploy --prod --yes --scope ${TEAM}`, folder: EXPORT, timeoutMs: 900000 },
      { command: `git worktree remove --force ${EXPORT}`, folder: FOLDER, timeoutMs: 30000 },
      { command: "git worktree prune", folder: FOLDER, timeoutMs: 30000 },
      { command: "git rev-parse HEAD", folder: FOLDER, timeoutMs: 30000 },
    ]);
    expect(existing.has(ROOT)).toBe(true);
  });

  it("writes .env.local and the two production variables with the same values", async () => {
    await create();
    expect(written.get(`${FOLDER}/.env.local`)).toBe(
      "NEXT_PUBLIC_API_URL=https://api.velarto.app/api/v1\nNEXT_PUBLIC_PROJECT_KEY=pk_live_123\n",
    );
    expect(fake.calls.filter((c) => c.cmd === "vercel_env_add").map((c) => c.args)).toEqual([
      {
        cwd: FOLDER,
        name: "NEXT_PUBLIC_API_URL",
        value: "https://api.velarto.app/api/v1",
        environment: "production",
        scope: TEAM,
      },
      {
        cwd: FOLDER,
        name: "NEXT_PUBLIC_PROJECT_KEY",
        value: "pk_live_123",
        environment: "production",
        scope: TEAM,
      },
    ]);
    expect(api.registerProject).toHaveBeenCalledWith(
      "https://api.velarto.app",
      "chave-secreta",
      NAME,
    );
  });

  it("stores a checkpoint right after each step, then the record, then clears them", async () => {
    await create();
    const milestones = state.log.filter((entry) =>
      /^(checkpoint|registerProject|run gh repo create|write|run vercel (link|deploy)|env|addProject|clearPending|openClaudeCode)/.test(
        entry,
      ),
    );
    expect(milestones).toEqual([
      "registerProject",
      "checkpoint apiKey,remoteId",
      "checkpoint repoCreateStarted",
      `run gh repo create ${NAME} --template ${TEMPLATE} --private --clone`,
      "checkpoint repoCreated",
      "checkpoint repoReady",
      "checkpoint githubRepoId,githubRepo",
      `write ${FOLDER}/.env.local`,
      "checkpoint envWritten",
      "checkpoint vercelLinkStarted,vercelTeamId,vercelTeamName",
      `run vercel link --yes --project ${NAME} --scope ${TEAM}`,
      "checkpoint vercelProjectId",
      "checkpoint vercelLinked",
      "env NEXT_PUBLIC_API_URL",
      "env NEXT_PUBLIC_PROJECT_KEY",
      "checkpoint vercelEnvSet",
      `write ${EXPORT}/.vercel/project.json`,
      "run vercel deploy --prod --yes --scope team_ana",
      "checkpoint vercelUrl",
      `addProject ${NAME}`,
      `clearPending ${NAME}`,
      `openClaudeCode ${FOLDER}`,
    ]);
  });

  it("a server address ending in /api gives the base followed by /api/v1", async () => {
    state.settings.apiUrl = "https://srv.example.com/api/";
    await create();
    expect(api.registerProject).toHaveBeenCalledWith(
      "https://srv.example.com",
      "chave-secreta",
      NAME,
    );
    expect(written.get(`${FOLDER}/.env.local`)).toBe(
      "NEXT_PUBLIC_API_URL=https://srv.example.com/api/v1\nNEXT_PUBLIC_PROJECT_KEY=pk_live_123\n",
    );
    expect(fake.calls.find((c) => c.cmd === "vercel_env_add")?.args.value).toBe(
      "https://srv.example.com/api/v1",
    );
  });

  it("forwards only trimmed, non-empty deployment lines shorter than 140 characters", async () => {
    const long = "x".repeat(140);
    onTool("vercel deploy", (_args, _folder, options) => {
      for (const piece of ["  Building...  ", "", "   ", long, "y".repeat(139), "a\rb"]) {
        options.onLine?.(piece, "stdout");
      }
      options.onLine?.("Aliased: https://meu-app.vercel.app [1s]", "stderr");
      return ok({ stdout: "Building...", stderr: "Aliased: https://meu-app.vercel.app [1s]" });
    });
    const { progress } = await create();
    expect(progress.filter((p) => p.text.startsWith("Vercel: "))).toEqual(
      ["Building...", "y".repeat(139), "a", "b", "Aliased: https://meu-app.vercel.app [1s]"].map(
        (line) => ({ step: 4, text: `Vercel: ${line}` }),
      ),
    );
  });
});

describe("createProject, one run per name", () => {
  /** Holds the first run at its first tool until released, answering then with `answer`. */
  function holdFirstTool(answer: Partial<ToolResult>) {
    let release!: () => void;
    const held = new Promise<void>((resolve) => (release = resolve));
    onTool("gh auth status", async () => {
      await held;
      return answer;
    });
    return release;
  }

  it.each([
    ["succeeds", ok(), undefined],
    ["fails", fail({ stderr: "You are not logged into any GitHub hosts." }), CreationError],
  ])(
    "refuses a second run of the name while the first runs, and frees it when the first %s",
    async (_end, answer, firstFailure) => {
      const release = holdFirstTool(answer);
      const first = create();
      await vi.waitFor(() => expect(toolCalls("gh auth status")).toHaveLength(1));

      const second = await create();
      expectCreationError(second.error, {
        step: 1,
        message: alreadyCreatingMessage(NAME),
        action: undefined,
        details: undefined,
      });
      expect(second.progress).toEqual([]);
      expect(toolCalls("gh auth status")).toHaveLength(1);

      release();
      const firstError = (await first).error;
      if (firstFailure) expect(firstError).toBeInstanceOf(firstFailure);
      else expect(firstError).toBeUndefined();

      // Free again: the next run starts its work instead of being refused.
      const third = await create();
      expect(third.progress[0]).toEqual({ step: 1, text: "Verificando configurações..." });
    },
  );
});

describe("createProject, retries", () => {
  it("after a failed deployment resumes at the deployment", async () => {
    onTool("vercel deploy", () => fail({ stderr: "Error: Build Failed" }));
    const first = await create();
    expectCreationError(first.error, {
      step: 4,
      message:
        "O aplicativo não conseguiu ser montado na Vercel. Tente novamente; se continuar, peça ajuda e envie os detalhes técnicos.",
      action: { kind: "fix-build" },
      details: "Error: Build Failed",
    });
    expect(state.pending[NAME]).toEqual({
      name: NAME,
      apiKey: "pk_live_123",
      remoteId: "17",
      repoCreateStarted: true,
      repoCreated: true,
      repoReady: true,
      githubRepoId: String(REPO_ID),
      githubRepo: `ana/${NAME}`,
      envWritten: true,
      vercelLinkStarted: expect.any(String),
      vercelTeamId: TEAM,
      vercelTeamName: "ana",
      vercelProjectId: "prj_novo",
      vercelLinked: true,
      vercelEnvSet: true,
    });
    expect(state.projects).toEqual([]);

    runner.scripts = defaultScripts();
    state.log = [];
    runner.runTool.mockClear();
    const second = await create();

    expect(second.error).toBeUndefined();
    expect(second.progress.map((p) => p.text).filter((t) => !t.startsWith("Vercel: "))).toEqual([
      "Verificando configurações...",
      "Verificando conta do GitHub...",
      "Verificando conta da Vercel...",
      "Verificando os times da sua conta da Vercel...",
      // The repository and the project are this creation's own: only Vercel's is looked up.
      "Verificando se o nome está livre na Vercel...",
      "Repositório já criado — reaproveitando.",
      "Gravando .env.local com as credenciais do projeto...",
      "Publicando em produção (pode levar alguns minutos)...",
      "Abrindo Claude Code no terminal...",
    ]);
    expect(toolCalls().map((c) => c.command)).toEqual([
      "gh auth status",
      "gh config set git_protocol https --host github.com",
      "gh auth setup-git --hostname github.com",
      "git --version",
      "vercel whoami",
      "vercel api /v2/user --raw",
      "vercel api /v2/teams --raw",
      `vercel project inspect ${NAME} --json --scope ${TEAM}`,
      // The folder still sends to the repository this creation made.
      "git config --get remote.origin.url",
      `gh api --hostname github.com repos/ana/${NAME}`,
      // The CLI's edits of the link were saved by the first run: nothing to commit or push.
      "git check-ignore -q -- .env.local",
      "git check-ignore -q -- .vercel/project.json",
      "git check-ignore -q -- node_modules/.package-lock.json",
      "git status --porcelain",
      "git fetch --quiet origin",
      "git rev-parse --abbrev-ref --symbolic-full-name @{upstream}",
      "git rev-list --left-right --count HEAD...@{upstream}",
      "git log -1 --format=%H%n%s",
      "git rev-parse --git-path velarto-publicacao",
      `git worktree remove --force ${EXPORT}`,
      "git worktree prune",
      `git worktree add --detach --force ${EXPORT} HEAD`,
      `vercel deploy --prod --yes --scope ${TEAM}`,
      `git worktree remove --force ${EXPORT}`,
      "git worktree prune",
      "git rev-parse HEAD",
    ]);
    expect(state.log.filter((e) => /^(registerProject|env |write)/.test(e))).toEqual([
      `write ${FOLDER}/.env.local`,
      `write ${EXPORT}/.vercel/project.json`,
    ]);
    expect(second.result?.project).toMatchObject({
      id: "17",
      apiKey: "pk_live_123",
      localPath: FOLDER,
    });
    expect(state.pending).toEqual({});
  });

  it("registers again when only one of key and id was kept", async () => {
    state.pending[NAME] = { name: NAME, apiKey: "pk_old" };
    await create();
    expect(api.registerProject).toHaveBeenCalledTimes(1);
    expect(state.projects[0]?.apiKey).toBe("pk_live_123");
  });

  it("clones again when the project folder was removed after it was ready", async () => {
    state.pending[NAME] = {
      name: NAME,
      apiKey: "pk_live_123",
      remoteId: "17",
      repoCreated: true,
      repoReady: true,
    };
    const { error, progress } = await create();
    expect(error).toBeUndefined();
    expect(progress.map((p) => p.text)).toContain("Clonando repositório para o computador...");
    expect(toolCalls("gh repo")).toEqual([
      { command: `gh repo clone ${NAME} ${FOLDER}`, folder: ROOT, timeoutMs: 300000 },
    ]);
    expect(written.has(`${FOLDER}/.env.local`)).toBe(true);
  });

  it("links again when the project folder vanished, since the link lived in its .vercel/", async () => {
    state.pending[NAME] = {
      name: NAME,
      apiKey: "pk_live_123",
      remoteId: "17",
      repoCreated: true,
      repoReady: true,
      envWritten: true,
      vercelProjectId: "prj_meu",
      vercelLinked: true,
      vercelEnvSet: true,
    };
    vercelProjects.set(NAME, { id: "prj_meu", createdAt: 1 });
    const { error } = await create();
    expect(error).toBeUndefined();
    const runs = state.log.filter((entry) => /^run (gh repo|vercel)|^env /.test(entry));
    expect(runs).toEqual([
      "run vercel whoami",
      "run vercel api /v2/user --raw",
      "run vercel api /v2/teams --raw",
      `run vercel project inspect ${NAME} --json --scope ${TEAM}`,
      `run gh repo clone ${NAME} ${FOLDER}`,
      `run vercel project inspect ${NAME} --json --scope ${TEAM}`,
      `run vercel link --yes --project ${NAME} --scope ${TEAM}`,
      "run vercel git disconnect --yes --scope team_ana",
      "run vercel deploy --prod --yes --scope team_ana",
    ]);
  });

  it("a creation under another name leaves the earlier record alone", async () => {
    state.pending["outro-app"] = { name: "outro-app", apiKey: "k", remoteId: "1" };
    await create();
    expect(state.pending).toEqual({
      "outro-app": { name: "outro-app", apiKey: "k", remoteId: "1" },
    });
  });
});

describe("createProject, repository step", () => {
  /** `gh repo create` fails this way after GitHub made the repository. */
  function createFailsAfterMaking(fields: Partial<ToolResult>): void {
    onTool("gh repo create", () => {
      repositories.add(NAME);
      return fail(fields);
    });
  }
  const PREFLIGHT_VIEW = {
    command: `gh repo view ${NAME} --json name`,
    folder: null,
    timeoutMs: 30000,
  };

  it("a creation that timed out after GitHub made the repository goes on through the view", async () => {
    createFailsAfterMaking({ timedOut: true, code: null });
    const { error, progress } = await create();

    expect(error).toBeUndefined();
    expect(toolCalls("gh repo")).toEqual([
      PREFLIGHT_VIEW,
      {
        command: `gh repo create ${NAME} --template ${TEMPLATE} --private --clone`,
        folder: ROOT,
        timeoutMs: 300000,
      },
      { command: `gh repo view ${NAME} --json name`, folder: null, timeoutMs: 30000 },
      { command: `gh repo clone ${NAME} ${FOLDER}`, folder: ROOT, timeoutMs: 300000 },
    ]);
    expect(progress.filter((p) => p.step === 2).map((p) => p.text)).toEqual([
      `Criando repositório privado a partir de ${TEMPLATE}...`,
      "Clonando repositório para o computador...",
    ]);
    const order = state.log.filter((e) => /^(checkpoint repo|run gh repo)/.test(e));
    expect(order).toEqual([
      `run gh repo view ${NAME} --json name`,
      "checkpoint repoCreateStarted",
      `run gh repo create ${NAME} --template ${TEMPLATE} --private --clone`,
      `run gh repo view ${NAME} --json name`,
      "checkpoint repoCreated",
      `run gh repo clone ${NAME} ${FOLDER}`,
      "checkpoint repoReady",
    ]);
  });

  it("a failed creation whose view fails too is classified from the creation's output", async () => {
    onTool("gh repo create", () =>
      fail({ stderr: "GraphQL: Could not resolve to a Repository with the name 'orvessa/x'" }),
    );
    onTool("gh repo view", () =>
      toolCalls("gh repo create").length > 0
        ? fail({ stderr: "HTTP 401: Bad credentials" })
        : fail({ stderr: NO_REPOSITORY(NAME) }),
    );
    const { error } = await create();
    expectCreationError(error, {
      step: 2,
      message: "O modelo de aplicativo não foi encontrado no GitHub.",
      action: { kind: "settings" },
      details: "GraphQL: Could not resolve to a Repository with the name 'orvessa/x'",
    });
    expect(state.pending[NAME]?.repoCreated).toBeUndefined();
  });

  it('"Name already exists" fails at once without a view', async () => {
    onTool("gh repo create", () =>
      fail({ stderr: "GraphQL: Name already exists on this account (createRepository)" }),
    );
    const { error } = await create();
    expectCreationError(error, {
      step: 2,
      message: "Esse nome já está em uso na sua conta do GitHub. Escolha outro nome.",
      action: undefined,
      details: "GraphQL: Name already exists on this account (createRepository)",
    });
    expect(toolCalls("gh repo view")).toEqual([PREFLIGHT_VIEW]);
    // The repository is not this creation's: a retry checks the name afresh.
    expect(state.pending[NAME]).toEqual({ name: NAME, apiKey: "pk_live_123", remoteId: "17" });
  });

  it("a failed clone is classified with the clone's fallback", async () => {
    createFailsAfterMaking({ timedOut: true, code: null });
    onTool("gh repo clone", () => fail({ stderr: "fatal: unable to access" }));
    const { error } = await create();
    expectCreationError(error, {
      step: 2,
      message: "Não foi possível clonar o repositório.",
      action: undefined,
      details: "fatal: unable to access",
    });
    expect(state.pending[NAME]?.repoCreated).toBe(true);
    expect(state.pending[NAME]?.repoReady).toBeUndefined();
  });

  it("a clone of the user's own repository that GitHub cannot find says so, not the template", async () => {
    createFailsAfterMaking({ timedOut: true, code: null });
    const missing = `GraphQL: Could not resolve to a Repository with the name 'ana/${NAME}'. (repository)`;
    onTool("gh repo clone", () => fail({ stderr: missing }));
    const { error } = await create();
    expectCreationError(error, {
      step: 2,
      message: `Não encontrei o repositório “${NAME}” na sua conta do GitHub. Aguarde alguns segundos e clique em Tentar novamente.`,
      action: undefined,
      details: missing,
    });
  });

  /**
   * The repository as GitHub fills it late: gh's clone left an empty folder whose unborn branch
   * is git's own default; GitHub serves `main` from the `filledAt`-th look on (never when 0).
   */
  function lateTemplate(filledAt: number) {
    onTool("gh repo create", () => {
      repositories.add(NAME);
      existing.add(FOLDER);
      return fail({
        stdout: `https://github.com/ana/${NAME}\n`,
        stderr:
          "fatal: couldn't find remote ref refs/heads/main\nfailed to run git: exit status 128",
      });
    });
    let looks = 0;
    onTool("git ls-remote", () =>
      ++looks >= filledAt && filledAt > 0
        ? ok({ stdout: "ref: refs/heads/main\tHEAD\n3f9c2ab\tHEAD\n" })
        : ok(),
    );
    onTool("git rev-parse --verify", () => fail());
    onTool("git checkout", () => {
      existing.add(MANIFEST);
      return ok();
    });
    return () => looks;
  }

  it("an empty clone is looked at six times, 3000 ms apart, then fails", async () => {
    lateTemplate(0);
    const { error, progress } = await create();

    expectCreationError(error, {
      step: 2,
      message:
        "O repositório foi clonado, mas veio vazio (sem package.json). Confira se o template tem conteúdo na branch padrão.",
      action: undefined,
      details: undefined,
    });
    const attempts = [1, 2, 3, 4, 5, 6];
    expect(progress.filter((p) => p.text.startsWith("Aguardando"))).toEqual(
      attempts.map((n) => ({
        step: 2,
        text: `Aguardando o GitHub copiar o template (tentativa ${n}/6)...`,
      })),
    );
    const rhythm = state.log.filter((e) =>
      /^(wait|run git ls-remote|progress 2 Aguardando)/.test(e),
    );
    expect(rhythm).toEqual(
      attempts.flatMap((n) => [
        `progress 2 Aguardando o GitHub copiar o template (tentativa ${n}/6)...`,
        "wait 3000",
        "run git ls-remote --symref origin HEAD",
      ]),
    );
    // Nothing is pulled into a local branch of git's own naming while GitHub has no branch.
    expect(toolCalls("git pull")).toEqual([]);
    expect(toolCalls("git checkout")).toEqual([]);
    expect(state.pending[NAME]?.repoCreated).toBe(true);
    expect(state.pending[NAME]?.repoReady).toBeUndefined();
  });

  it("a template filled late is checked out on GitHub's default branch, tracking it", async () => {
    const looks = lateTemplate(3);
    const { error, progress } = await create();
    expect(error).toBeUndefined();
    expect(waits).toEqual([3000, 3000, 3000]);
    expect(looks()).toBeGreaterThanOrEqual(3);
    expect(progress.filter((p) => p.text.startsWith("Aguardando")).length).toBe(3);
    expect(toolCalls("git checkout")).toEqual([
      {
        command: "git checkout --quiet -B main --track origin/main",
        folder: FOLDER,
        timeoutMs: 30000,
      },
    ]);
    expect(toolCalls("git fetch").length).toBeGreaterThan(0);
  });

  it("a template that arrives with the last look is accepted", async () => {
    const looks = lateTemplate(6);
    const { error } = await create();
    expect(error).toBeUndefined();
    expect(looks()).toBeGreaterThanOrEqual(6);
  });

  it("a local branch that tracks nothing is renamed to GitHub's default and tracks it", async () => {
    onTool("git rev-parse --abbrev-ref", () => fail({ stderr: "fatal: no upstream configured" }));
    onTool("git ls-remote", () => ok({ stdout: "ref: refs/heads/main\tHEAD\n3f9c2ab\tHEAD\n" }));
    onTool("git symbolic-ref", () => ok({ stdout: "master\n" }));
    await create();
    const fixes = toolCalls("git branch").map((c) => c.command);
    expect(fixes.slice(0, 2)).toEqual([
      "git branch -m main",
      "git branch --quiet --set-upstream-to=origin/main",
    ]);
    expect(toolCalls("git push").map((c) => c.command)).not.toContainEqual(
      expect.stringContaining("--set-upstream"),
    );
  });
});

describe("createProject, the public address", () => {
  const WITHOUT_ALIAS = DEPLOY_OUTPUT.filter((line) => !line.includes("Aliased"));

  it("asks Vercel for the deployment's addresses when the CLI names no alias", async () => {
    onTool("vercel deploy", () => ok({ stdout: DEPLOYMENT, stderr: WITHOUT_ALIAS.join("\n") }));
    onTool("vercel inspect", () =>
      ok({
        stdout: JSON.stringify({
          id: "dpl_1",
          url: DEPLOYMENT.slice(8),
          readyState: "READY",
          aliases: ["meu-app-git-main-ana.vercel.app", "meu-app.vercel.app"],
        }),
      }),
    );
    const { result, error } = await create();
    expect(error).toBeUndefined();
    expect(result?.project.vercelUrl).toBe("https://meu-app.vercel.app");
    expect(toolCalls("vercel inspect").map((c) => c.command)).toEqual([
      `vercel inspect ${DEPLOYMENT} --json --scope ${TEAM}`,
    ]);
  });

  it("tags the deployment with the commit it is made from", async () => {
    const sha = "3f9c2ab0d1e2f3a4b5c6d7e8f9a0b1c2d3e4f5a6";
    onTool("git log -1", () => ok({ stdout: `${sha}\nConfiguração da Vercel\n` }));
    await create();
    expect(toolCalls("vercel deploy").map((c) => c.command)).toEqual([
      `vercel deploy --prod --yes --meta velartoCommit=${sha} --meta velartoMessage=Configuração da Vercel --scope ${TEAM}`,
    ]);
  });

  it("fails with the last lines when neither the CLI nor Vercel names an address", async () => {
    onTool("vercel deploy", () => ok({ stdout: DEPLOYMENT, stderr: WITHOUT_ALIAS.join("\n") }));
    onTool("vercel inspect", () => fail({ stderr: "Error: Deployment not found" }));
    const { error } = await create();
    expect(error).toMatchObject({
      step: 4,
      message: "O app foi publicado, mas não consegui descobrir o link. Tente novamente.",
    });
    expect(state.pending[NAME]?.vercelUrl).toBeUndefined();
  });
});

describe("createProject, what the Vercel link leaves behind", () => {
  it("commits and pushes the CLI's edit of the ignore file before deploying", async () => {
    let dirty = true;
    onTool("git status --porcelain", () => ok({ stdout: dirty ? " M .gitignore\n" : "" }));
    onTool("git commit", () => {
      dirty = false;
      return ok();
    });
    onTool("git config user.email", () => ok({ stdout: "ana@exemplo.com\n" }));
    onTool("git rev-list --left-right", () => ok({ stdout: dirty ? "0\t0\n" : "1\t0\n" }));
    onTool("git rev-parse --abbrev-ref", () => ok({ stdout: "origin/main\n" }));
    const { error } = await create();
    expect(error).toBeUndefined();
    const order = state.log.filter((e) =>
      /^run (vercel (link|git|deploy)|git (add|commit|push))/.test(e),
    );
    expect(order).toEqual([
      `run vercel link --yes --project ${NAME} --scope ${TEAM}`,
      "run vercel git disconnect --yes --scope team_ana",
      "run git add --all",
      "run git commit --quiet -m Configuração da Vercel",
      "run git push --quiet origin HEAD:refs/heads/main",
      "run vercel deploy --prod --yes --scope team_ana",
    ]);
  });

  it.each([
    ["connected and disconnected", ok({ stderr: "> Disconnected ana/meu-app." }), undefined],
    [
      "nothing connected",
      fail({
        stderr: "Error: No Git repository connected. Run `vercel project connect` to connect one.",
      }),
      undefined,
    ],
    [
      "refused",
      fail({ stderr: "Error: Something went wrong" }),
      "Não foi possível desligar as publicações automáticas da Vercel para este app.",
    ],
  ])("turning off Vercel's deployments on push: %s", async (_label, answer, message) => {
    onTool("vercel git disconnect", () => answer);
    const { error } = await create();
    if (message === undefined) expect(error).toBeUndefined();
    else expect(error).toMatchObject({ step: 4, message });
  });

  it("a rewritten .env.local keeps the lines others wrote (the CLI's OIDC token)", async () => {
    existing.add(`${FOLDER}/.env.local`);
    written.set(
      `${FOLDER}/.env.local`,
      "NEXT_PUBLIC_API_URL=https://velho/api/v1\nVERCEL_OIDC_TOKEN=abc\nNEXT_PUBLIC_PROJECT_KEY=velha\n",
    );
    state.pending[NAME] = {
      name: NAME,
      apiKey: "pk_live_123",
      remoteId: "17",
      repoCreated: true,
      repoReady: true,
    };
    existing.add(FOLDER).add(MANIFEST);
    await create();
    expect(written.get(`${FOLDER}/.env.local`)).toBe(
      "NEXT_PUBLIC_API_URL=https://api.velarto.app/api/v1\nNEXT_PUBLIC_PROJECT_KEY=pk_live_123\nVERCEL_OIDC_TOKEN=abc\n",
    );
  });
});

describe("createProject, preflight", () => {
  it("refuses a folder left on disk without a pending record", async () => {
    existing.add(FOLDER);
    const { error, progress } = await create();
    expectCreationError(error, {
      step: 1,
      message: "Já existe um aplicativo com esse nome neste computador. Escolha outro nome.",
      action: undefined,
      details: undefined,
    });
    expect(api.registerProject).not.toHaveBeenCalled();
    expect(progress.every((p) => p.step === 1)).toBe(true);
    expect(state.pending).toEqual({});
  });

  it("accepts an existing folder once the repository was created", async () => {
    existing.add(FOLDER).add(MANIFEST);
    state.pending[NAME] = { name: NAME, apiKey: "pk_live_123", remoteId: "17", repoCreated: true };
    const { error } = await create();
    expect(error).toBeUndefined();
    expect(toolCalls("gh repo")).toEqual([]);
  });

  const fullOutput = Array.from({ length: 15 }, (_, i) => `linha ${i + 1}`).join("\n");

  it.each([
    {
      label: "a name already stored",
      arrange: () => {
        state.projects = [
          {
            id: "1",
            name: NAME,
            vercelUrl: "",
            localPath: "",
            apiKey: "",
            createdAt: "2026-01-01T00:00:00.000Z",
          },
        ];
      },
      expected: { step: 1, message: "Já existe um aplicativo com esse nome." },
    },
    {
      label: "no access key",
      arrange: () => {
        state.settings.adminToken = "";
      },
      expected: {
        step: 1,
        message: "Falta a chave de acesso do Velarto.",
        action: { kind: "settings" },
      },
    },
    {
      label: "no access key because the credential store failed",
      arrange: () => {
        state.settings.adminToken = "";
        state.settingsProblem = "Não consegui ler a chave de acesso guardada no computador.";
      },
      expected: {
        step: 1,
        message: "Falta a chave de acesso do Velarto.",
        action: { kind: "settings" },
        details: "Não consegui ler a chave de acesso guardada no computador.",
      },
    },
    {
      label: "an invalid template",
      arrange: () => {
        state.settings.templateRepo = "orvessa/velarto template";
      },
      expected: {
        step: 1,
        message: "O modelo de aplicativo configurado é inválido.",
        action: { kind: "settings" },
      },
    },
    {
      label: "GitHub not connected",
      arrange: () =>
        onTool("gh auth status", () =>
          fail({
            stderr: "You are not logged into any GitHub hosts. Run gh auth login to authenticate.",
          }),
        ),
      expected: {
        step: 1,
        message: "A conta do GitHub não está conectada.",
        action: { kind: "setup", id: "github-auth" },
        details: "You are not logged into any GitHub hosts. Run gh auth login to authenticate.",
      },
    },
    {
      label: "gh status failing for an unknown reason",
      arrange: () => onTool("gh auth status", () => fail({ stderr: "boom" })),
      expected: {
        step: 1,
        message: "Não foi possível verificar a conta do GitHub.",
        details: "boom",
      },
    },
    {
      label: "Git missing keeps its whole output",
      arrange: () =>
        onTool("git --version", () => fail({ spawnFailed: true, code: null, stderr: fullOutput })),
      expected: {
        step: 1,
        message: "O Git não está instalado.",
        action: { kind: "setup", id: "git" },
        details: fullOutput,
      },
    },
    {
      label: "Vercel not connected",
      arrange: () =>
        onTool("vercel whoami", () =>
          fail({ stderr: "Error: No existing credentials found. Please run `vercel login`" }),
        ),
      expected: {
        step: 1,
        message: "A conta da Vercel não está conectada.",
        action: { kind: "setup", id: "vercel-auth" },
        details: "Error: No existing credentials found. Please run `vercel login`",
      },
    },
    {
      label: "Vercel whoami failing for an unknown reason",
      arrange: () => onTool("vercel whoami", () => fail({ stdout: "?" })),
      expected: {
        step: 1,
        message: "Não foi possível verificar a conta da Vercel.",
        details: "?",
      },
    },
  ])("$label", async ({ arrange, expected }) => {
    arrange();
    const { error } = await create();
    expectCreationError(error, { action: undefined, details: undefined, ...expected });
    expect(api.registerProject).not.toHaveBeenCalled();
    expect(toolCalls("gh repo")).toEqual([]);
  });

  it.each([
    {
      label: "GitHub cannot be reached: the connection, never a reconnect",
      probe: {
        stderr:
          "error connecting to api.github.com\ncheck your internet connection or https://githubstatus.com",
      },
      message: "Não foi possível falar com o GitHub. Verifique sua internet e tente de novo.",
      action: undefined,
    },
    {
      label: "the token was revoked: the account is not connected",
      probe: { stderr: "gh: Bad credentials (HTTP 401)" },
      message: "A conta do GitHub não está conectada.",
      action: { kind: "setup", id: "github-auth" },
    },
  ])("a stored account that gh reports invalid: $label", async ({ probe, message, action }) => {
    // gh 2.23 offline says this of a stored token, in the words it uses for a revoked one.
    const status = `github.com
  X github.com: authentication failed
  - The github.com token in /home/ana/.config/gh/hosts.yml is no longer valid.
  - To re-authenticate, run: gh auth login -h github.com`;
    onTool("gh auth status", () => fail({ stderr: status }));
    onTool("gh api", () => fail(probe));
    const { error } = await create();
    expectCreationError(error, { step: 1, message, action, details: status });
    expect(toolCalls("gh api")).toEqual([
      { command: "gh api --hostname github.com user", folder: null, timeoutMs: 30000 },
    ]);
  });

  it("ignores failures of the git protocol set-up", async () => {
    onTool("gh config set", () => fail({ stderr: "unknown" }));
    onTool("gh auth setup-git", () => fail({ timedOut: true }));
    const { error } = await create();
    expect(error).toBeUndefined();
  });
});

describe("createProject, registration", () => {
  it.each([
    [401, { kind: "settings" }],
    [403, { kind: "settings" }],
    [404, { kind: "settings" }],
    [422, undefined],
    [500, undefined],
    [undefined, undefined],
  ])("an ApiError with status %s", async (status, action) => {
    api.registerProject.mockRejectedValue(new ApiError("Mensagem do servidor.", status));
    const { error } = await create();
    expectCreationError(error, {
      step: 1,
      message: "Mensagem do servidor.",
      action,
      details: undefined,
    });
    expect(state.pending).toEqual({});
    expect(toolCalls("gh repo create")).toEqual([]);
  });

  it("passes any other failure on unchanged", async () => {
    const failure = new Error("QuotaExceededError");
    api.registerProject.mockRejectedValue(failure);
    const { error } = await create();
    expect(error).toBe(failure);
  });
});

describe("createProject, environment file and Vercel", () => {
  it("a failed .env.local write is a step 3 error with the failure's text", async () => {
    fake.handle("fs.writeTextFile", () => {
      throw new Error("Acesso negado");
    });
    const { error } = await create();
    expectCreationError(error, {
      step: 3,
      message: "Não foi possível salvar as configurações do aplicativo no computador.",
      action: undefined,
      details: "Acesso negado",
    });
    expect(state.pending[NAME]?.repoReady).toBe(true);
    expect(state.pending[NAME]?.envWritten).toBeUndefined();
  });

  it("refuses a project key that would add lines to .env.local", async () => {
    api.registerProject.mockResolvedValue({ id: "17", apiKey: "pk\nNODE_OPTIONS=--inspect" });
    const { error } = await create();
    expect(error).toBeInstanceOf(CreationError);
    expect((error as CreationError).step).toBe(3);
    expect((error as CreationError).details).not.toContain("pk");
    expect(written.size).toBe(0);
  });

  it.each([
    [
      "a link refused for lack of permission",
      () => onTool("vercel link", () => fail({ stderr: "Error: You don't have permission" })),
      {
        message: "A Vercel recusou a publicação por falta de permissão. Conecte a conta novamente.",
        action: { kind: "reconnect", id: "vercel-auth" },
        details: "Error: You don't have permission",
      },
      { vercelLinked: undefined, vercelEnvSet: undefined },
    ],
    [
      "a link failing for an unknown reason",
      () => onTool("vercel link", () => fail({ stderr: "Error: ???" })),
      {
        message: "Não foi possível vincular o projeto à Vercel.",
        action: undefined,
        details: "Error: ???",
      },
      { vercelLinked: undefined, vercelEnvSet: undefined },
    ],
    [
      "a variable refused by the CLI",
      () =>
        fake.handle("vercel_env_add", ({ name }) => {
          if (name === "NEXT_PUBLIC_PROJECT_KEY") throw new Error("Error: Unexpected error");
          return "ok";
        }),
      {
        message: "Falha ao definir NEXT_PUBLIC_PROJECT_KEY na Vercel.",
        action: undefined,
        details: "Error: Unexpected error",
      },
      { vercelLinked: true, vercelEnvSet: undefined },
    ],
    [
      "a variable refused because the account is out",
      () =>
        fake.handle("vercel_env_add", () => {
          throw new Error("Error: The specified token is not valid");
        }),
      {
        message: "A conta da Vercel não está conectada.",
        action: { kind: "setup", id: "vercel-auth" },
        details: "Error: The specified token is not valid",
      },
      { vercelLinked: true, vercelEnvSet: undefined },
    ],
    [
      "a deployment that timed out",
      () => onTool("vercel deploy", () => fail({ timedOut: true, code: null, stdout: "Building" })),
      {
        message: "A Vercel demorou demais para responder. Tente novamente.",
        action: undefined,
        details: "Building",
      },
      { vercelLinked: true, vercelEnvSet: true },
    ],
    [
      "a deployment without any address",
      () =>
        onTool("vercel deploy", () =>
          ok({ stdout: Array.from({ length: 14 }, (_, i) => `passo ${i + 1}`).join("\n\n") }),
        ),
      {
        message: "O app foi publicado, mas não consegui descobrir o link. Tente novamente.",
        action: undefined,
        details: Array.from({ length: 12 }, (_, i) => `passo ${i + 3}`).join("\n"),
      },
      { vercelLinked: true, vercelEnvSet: true },
    ],
  ])("%s", async (_label, arrange, expected, kept) => {
    arrange();
    const { error } = await create();
    expectCreationError(error, { step: 4, ...expected });
    const record = state.pending[NAME];
    // toEqual counts an undefined field as absent: unset checkpoints must stay unset.
    expect({
      envWritten: record?.envWritten,
      vercelLinked: record?.vercelLinked,
      vercelEnvSet: record?.vercelEnvSet,
      vercelUrl: record?.vercelUrl,
    }).toEqual({ envWritten: true, ...kept });
    expect(state.projects).toEqual([]);
  });
});

describe("createProject, after the app is stored", () => {
  it("imports the old files and opens Claude Code with the migration request", async () => {
    const { result, progress } = await create(["/old/site", "/old/app.js"]);
    expect(result?.imported).toBe("3 arquivos copiados (1,0 MB) para _legacy_reference.");
    expect(result?.warnings).toEqual([]);
    expect(fake.calls.find((c) => c.cmd === "import_legacy_files")?.args).toEqual({
      projectDir: FOLDER,
      sources: ["/old/site", "/old/app.js"],
    });
    expect(progress.slice(-2)).toEqual([
      { step: 5, text: "Copiando os arquivos do app antigo..." },
      { step: 5, text: "Abrindo Claude Code no terminal..." },
    ]);
    expect(runner.openClaudeCode).toHaveBeenCalledWith(FOLDER, MIGRATION_PROMPT);
    expectStepsNeverDecrease(progress);
    expect(state.log.indexOf(`clearPending ${NAME}`)).toBeLessThan(state.log.indexOf("import"));
  });

  it("a failed import is a warning and Claude Code opens without the request", async () => {
    fake.handle("import_legacy_files", () => {
      throw new Error("Arquivo não encontrado: /old/site");
    });
    const { result, error } = await create(["/old/site"]);
    expect(error).toBeUndefined();
    expect(result?.imported).toBeNull();
    expect(result?.warnings).toEqual([
      "Projeto criado, mas não consegui copiar os arquivos do app antigo: Arquivo não encontrado: /old/site Use “Importar arquivos de referência” no card do app para tentar de novo.",
    ]);
    expect(state.projects.map((p) => p.name)).toEqual([NAME]);
    expect(runner.openClaudeCode).toHaveBeenCalledWith(FOLDER, undefined);
  });

  it("a Claude Code that does not open is a warning; the creation still succeeds", async () => {
    runner.openClaudeCode.mockRejectedValue(new Error("Pasta recusada pelo escopo"));
    const { result, error } = await create();
    expect(error).toBeUndefined();
    expect(result?.warnings).toEqual([
      "Projeto criado, mas não foi possível abrir o Claude Code: Pasta recusada pelo escopo",
    ]);
    expect(state.projects.map((p) => p.name)).toEqual([NAME]);
    expect(state.pending).toEqual({});
  });

  it("both warnings arrive in the order they arose", async () => {
    fake.handle("import_legacy_files", () => {
      throw "texto puro";
    });
    runner.openClaudeCode.mockRejectedValue({ code: 5 });
    const { result } = await create(["/old"]);
    expect(result?.warnings).toEqual([
      "Projeto criado, mas não consegui copiar os arquivos do app antigo: texto puro Use “Importar arquivos de referência” no card do app para tentar de novo.",
      'Projeto criado, mas não foi possível abrir o Claude Code: {"code":5}',
    ]);
  });

  it("a storage failure while storing the record reaches the caller and keeps the checkpoints", async () => {
    const { addProject } = await import("./store");
    vi.mocked(addProject).mockImplementationOnce(() => {
      throw new Error("QuotaExceededError");
    });
    const { error } = await create();
    expect(error).toEqual(new Error("QuotaExceededError"));
    expect(state.pending[NAME]?.vercelUrl).toBe("https://meu-app.vercel.app");
    expect(runner.openClaudeCode).not.toHaveBeenCalled();
  });
});

describe("createProject, the name must be free", () => {
  const TAKEN = {
    github: `O nome “${NAME}” já é usado por um repositório da sua conta do GitHub. Escolha outro nome.`,
    vercel: `O nome “${NAME}” já é usado por um projeto da sua conta da Vercel. Escolha outro nome.`,
  };

  it.each([
    ["taken on GitHub", () => repositories.add(NAME), TAKEN.github],
    [
      "taken on Vercel",
      () => vercelProjects.set(NAME, { id: "prj_outro_site", createdAt: 1 }),
      TAKEN.vercel,
    ],
  ])("%s: stops before anything is made", async (_label, arrange, message) => {
    arrange();
    const { error } = await create();
    expect(error).toBeInstanceOf(CreationError);
    expect(error).toMatchObject({ step: 1, message, nameTaken: true });
    expect(api.registerProject).not.toHaveBeenCalled();
    expect(toolCalls().map((c) => c.command)).not.toContainEqual(
      expect.stringMatching(/^(gh repo (create|clone)|vercel (link|git|deploy|env))/),
    );
    expect(fake.calls.filter((c) => /^fs\.(mkdir|writeTextFile)$/.test(c.cmd))).toEqual([]);
    expect(state.pending).toEqual({});
  });

  it.each([
    [
      "GitHub offline",
      "gh repo view",
      fail({
        stderr:
          "error connecting to api.github.com\ncheck your internet connection or https://githubstatus.com",
      }),
    ],
    ["GitHub refusing the token", "gh repo view", fail({ stderr: "HTTP 401: Bad credentials" })],
    // Offline, 60.1.3 prints its banner only and gives up.
    ["Vercel offline", "vercel project inspect", fail({ stderr: "Vercel CLI 60.1.3" })],
    ["Vercel timing out", "vercel project inspect", fail({ timedOut: true, code: null })],
    ["Vercel answering no project", "vercel project inspect", ok({ stdout: "{}" })],
  ])("a lookup that fails (%s) is not read as free", async (_label, prefix, answer) => {
    onTool(prefix, () => answer);
    const { error } = await create();
    expect(error).toBeInstanceOf(CreationError);
    expect((error as CreationError).nameTaken).toBeUndefined();
    expect((error as CreationError).step).toBe(1);
    expect(api.registerProject).not.toHaveBeenCalled();
    expect(toolCalls("gh repo create")).toEqual([]);
    expect(toolCalls("vercel link")).toEqual([]);
  });

  const RESUMED = {
    name: NAME,
    apiKey: "pk_live_123",
    remoteId: "17",
    repoCreateStarted: true,
    repoCreated: true,
    repoReady: true,
    envWritten: true,
  } as const;

  it("a creation stopped inside `gh repo create` takes up the repository made since", async () => {
    state.pending[NAME] = {
      name: NAME,
      apiKey: "pk_live_123",
      remoteId: "17",
      repoCreateStarted: true,
    };
    repositories.add(NAME);
    const { error } = await create();
    expect(error).toBeUndefined();
    expect(toolCalls("gh repo").map((c) => c.command)).toEqual([
      `gh repo view ${NAME} --json name`,
      `gh repo clone ${NAME} ${FOLDER}`,
    ]);
    expect(api.registerProject).not.toHaveBeenCalled();
  });

  it("a creation stopped inside the link takes up the project made since it started", async () => {
    const started = Date.parse("2026-03-04T05:06:07.000Z");
    state.pending[NAME] = { ...RESUMED, vercelLinkStarted: new Date(started).toISOString() };
    repositories.add(NAME);
    existing.add(FOLDER).add(MANIFEST);
    vercelProjects.set(NAME, { id: "prj_nosso", createdAt: started + 2000 });

    const { error } = await create();
    expect(error).toBeUndefined();
    expect(toolCalls("vercel link").map((c) => c.command)).toEqual([
      `vercel link --yes --project ${NAME} --scope ${TEAM}`,
    ]);
    expect(state.log).toContain("checkpoint vercelProjectId");
    expect(state.projects[0]?.name).toBe(NAME);
  });

  it.each([
    ["a project older than the link's start", { vercelLinkStarted: "2026-03-04T05:06:07.000Z" }],
    ["a project other than the one recorded", { vercelProjectId: "prj_nosso", vercelLinked: true }],
    ["an old record's link, the folder linked elsewhere", { vercelLinked: true }],
  ] as const)("a resumed creation never takes over %s", async (_label, recorded) => {
    state.pending[NAME] = { ...RESUMED, ...recorded };
    repositories.add(NAME);
    existing.add(FOLDER).add(MANIFEST).add(PROJECT_JSON);
    written.set(PROJECT_JSON, JSON.stringify({ projectId: "prj_nosso", projectName: NAME }));
    vercelProjects.set(NAME, { id: "prj_outro_site", createdAt: Date.parse("2026-01-01") });

    const { error } = await create();
    expect(error).toMatchObject({ step: 1, message: TAKEN.vercel, nameTaken: true });
    expect(toolCalls().map((c) => c.command)).not.toContainEqual(
      expect.stringMatching(/^vercel (link|git|deploy)/),
    );
    expect(fake.calls.filter((c) => c.cmd === "vercel_env_add")).toEqual([]);
  });

  it("a project made under the name while the repository was cloned is not linked", async () => {
    onTool("gh repo clone", () => {
      vercelProjects.set(NAME, { id: "prj_outro_site", createdAt: Date.now() - 3_600_000 });
      existing.add(FOLDER).add(MANIFEST);
      return ok();
    });
    onTool("gh repo create", () => {
      repositories.add(NAME);
      return ok();
    });
    const { error } = await create();
    expect(error).toMatchObject({ step: 4, message: TAKEN.vercel, nameTaken: true });
    expect(toolCalls("vercel link")).toEqual([]);
  });
});

describe("vercelNameState", () => {
  const started = "2026-03-04T05:06:07.000Z";
  const at = (offsetMs: number) => Date.parse(started) + offsetMs;
  const base = { name: NAME };
  it.each([
    ["no project", null, base, null, "free"],
    ["a project, nothing recorded", { id: "p1", createdAt: at(0) }, base, null, "taken"],
    [
      "the recorded id",
      { id: "p1", createdAt: 0 },
      { ...base, vercelProjectId: "p1" },
      null,
      "ours",
    ],
    [
      "another id",
      { id: "p2", createdAt: at(0) },
      { ...base, vercelProjectId: "p1" },
      null,
      "taken",
    ],
    [
      "made after the link started",
      { id: "p1", createdAt: at(1000) },
      { ...base, vercelLinkStarted: started },
      null,
      "ours",
    ],
    [
      "made long before the link started",
      { id: "p1", createdAt: at(-3_600_000) },
      { ...base, vercelLinkStarted: started },
      null,
      "taken",
    ],
    [
      "an old record whose folder is linked to it",
      { id: "p1", createdAt: 0 },
      { ...base, vercelLinked: true },
      "p1",
      "ours",
    ],
    [
      "an old record whose folder is linked elsewhere",
      { id: "p1", createdAt: 0 },
      { ...base, vercelLinked: true },
      "p2",
      "taken",
    ],
  ] as const)("%s → %s", (_label, found, pending, linkedId, expected) => {
    const facts = found ? { ...found, name: NAME } : null;
    expect(vercelNameState(facts, pending as PendingCreation, linkedId)).toBe(expected);
  });
});

describe("createProject, Vercel teams", () => {
  const ACME = "team_acme";
  const CLIENT = "team_cliente";

  function accountWith(teams: { id: string; name: string; role: string }[]): void {
    onTool("vercel api /v2/teams", () => ok({ stdout: teamsAnswer(teams) }));
  }

  const TWO_TEAMS = [
    { id: TEAM, name: "ana", role: "OWNER" },
    { id: ACME, name: "acme", role: "OWNER" },
    { id: CLIENT, name: "cliente", role: "MEMBER" },
  ];

  async function createIn(vercelTeamId: string | null) {
    return createProject(NAME, () => {}, { legacySources: [], vercelTeamId, wait: async () => {} });
  }

  it.each([
    ["nothing chosen: the personal team", null, TEAM, "ana"],
    ["a team the user owns", ACME, ACME, "acme"],
    ["a team the user only belongs to: the personal team", CLIENT, TEAM, "ana"],
    ["a team no longer listed: the personal team", "team_antigo", TEAM, "ana"],
  ])("%s", async (_case, chosen, team, name) => {
    accountWith(TWO_TEAMS);
    const result = await createIn(chosen);
    // Every command that looks at, makes or changes the project names that one team.
    const projectCommands = toolCalls("vercel").filter(
      (call) => !/^vercel (whoami|api )/.test(call.command),
    );
    expect(projectCommands.length).toBeGreaterThan(0);
    for (const call of projectCommands)
      expect(call.command).toMatch(new RegExp(`--scope ${team}$`));
    expect(fake.calls.find((c) => c.cmd === "vercel_env_add")?.args.scope).toBe(team);
    expect(result.project).toMatchObject({ vercelTeamId: team, vercelTeamName: name });
  });

  it("a name taken in the chosen team is said to be taken there, before anything is made", async () => {
    accountWith(TWO_TEAMS);
    vercelProjects.set(NAME, { id: "prj_de_outro", createdAt: 1 });
    const error = await createIn(ACME).catch((e: unknown) => e);
    expect((error as CreationError).message).toBe(
      `O nome “${NAME}” já é usado por um projeto do time “acme” da Vercel. Escolha outro nome.`,
    );
    expect(toolCalls("gh repo create")).toEqual([]);
    expect(toolCalls("vercel link")).toEqual([]);
  });

  it("a retry stays in the team the first run started linking in, whatever is chosen now", async () => {
    accountWith(TWO_TEAMS);
    onTool("vercel deploy", () => fail({ stderr: "Error: Build Failed" }));
    await createIn(ACME).catch(() => undefined);
    runner.scripts = defaultScripts();
    accountWith(TWO_TEAMS);
    runner.runTool.mockClear();
    const result = await createIn(null);
    expect(toolCalls("vercel deploy").map((c) => c.command)).toEqual([
      `vercel deploy --prod --yes --scope ${ACME}`,
    ]);
    expect(result.project.vercelTeamId).toBe(ACME);
  });

  it("a retry whose team the account no longer reaches names it and touches nothing", async () => {
    state.pending[NAME] = {
      name: NAME,
      apiKey: "pk",
      remoteId: "17",
      repoCreated: true,
      repoReady: true,
      vercelLinkStarted: "2026-03-04T05:06:07.089Z",
      vercelTeamId: ACME,
      vercelTeamName: "acme",
    };
    existing.add(FOLDER).add(MANIFEST);
    const error = await createIn(null).catch((e: unknown) => e);
    expectCreationError(error, {
      step: 1,
      message:
        "A conta da Vercel conectada não alcança o time “acme”, onde está este app: a conta saiu desse time, ele foi removido, ou é outra conta. Conecte a conta da Vercel que participa do time.",
      action: { kind: "reconnect", id: "vercel-auth" },
      details: undefined,
    });
    expect(toolCalls("vercel").map((c) => c.command)).toEqual([
      "vercel whoami",
      "vercel api /v2/user --raw",
      "vercel api /v2/teams --raw",
    ]);
  });

  it("a link the CLI made in another team than the one named stops the creation", async () => {
    onTool("vercel link", (args) => {
      existing.add(PROJECT_JSON);
      written.set(
        PROJECT_JSON,
        JSON.stringify({ projectId: "prj_x", orgId: "team_outro", projectName: args[3] }),
      );
      return ok();
    });
    const error = await createIn(null).catch((e: unknown) => e);
    expect((error as CreationError).message).toBe("Não foi possível vincular o projeto à Vercel.");
    expect(toolCalls("vercel deploy")).toEqual([]);
    expect(fake.calls.filter((c) => c.cmd === "vercel_env_add")).toEqual([]);
  });

  it("the teams unread stop the creation at step 1 with the CLI's reason", async () => {
    onTool("vercel api /v2/teams", () => fail({ stderr: "Error: fetch failed" }));
    const error = await createIn(null).catch((e: unknown) => e);
    expect((error as CreationError).step).toBe(1);
    expect(toolCalls("gh repo create")).toEqual([]);
  });
});

describe("createProject, the repository known by its id", () => {
  /** A first run made and recorded the repository, and its folder is there. */
  function madeRepositoryEarlier(): void {
    state.pending[NAME] = {
      name: NAME,
      apiKey: "pk",
      remoteId: "17",
      repoCreated: true,
      repoReady: true,
      githubRepoId: String(REPO_ID),
      githubRepo: `ana/${NAME}`,
    };
    existing.add(FOLDER).add(MANIFEST);
  }

  const answer = (fullName: string, id = REPO_ID, template: string | null = TEMPLATE) =>
    ok({
      stdout: JSON.stringify({
        id,
        full_name: fullName,
        template_repository: template === null ? null : { full_name: template },
      }),
    });

  it.each([
    ["another repository of the account", () => answer("ana/portfolio")],
    ["a repository of that name not made from the template", () => answer(`ana/${NAME}`, 1, null)],
  ])("the first look refuses a folder that sends to %s, before Vercel", async (_case, facts) => {
    onTool("gh api --hostname github.com repos/", facts);
    const { error } = await create();
    expect((error as CreationError).message).toBe(
      foreignRepository(NAME, JSON.parse(facts().stdout!).full_name),
    );
    expect(toolCalls("vercel link")).toEqual([]);
    expect(state.pending[NAME]?.githubRepoId).toBeUndefined();
  });

  it("a retry over a folder whose origin now names another repository touches nothing", async () => {
    madeRepositoryEarlier();
    onTool("git config --get remote.origin.url", () =>
      ok({ stdout: "https://github.com/ana/portfolio.git\n" }),
    );
    onTool("gh api --hostname github.com repos/", () => answer("ana/portfolio", 999));
    const { error } = await create();
    expectCreationError(error, {
      step: 2,
      message: foreignRepository(NAME, "ana/portfolio"),
      action: undefined,
      details: undefined,
    });
    expect(toolCalls("vercel link")).toEqual([]);
    expect(fake.calls.filter((c) => c.cmd === "fs.writeTextFile")).toEqual([]);
  });

  it("a repository renamed on GitHub after the first look is still the app's, by its id", async () => {
    madeRepositoryEarlier();
    onTool("gh api --hostname github.com repos/", () => answer("ana/meu-app-antigo"));
    const { error } = await create();
    expect(error).toBeUndefined();
  });
});
