import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { DEFAULT_API_URL, DEFAULT_TEMPLATE_REPO } from "./constants";
import { listCopySettled } from "./project-list-copy";
import { installFakeHost, type FakeHost } from "./testing/fake-host";
import {
  KEY_MIGRATION_FAILED,
  KEY_READ_FAILED,
  STORAGE_KEYS,
  TEMPLATE_REPO_PATTERN,
  addProject,
  clearPending,
  loadPending,
  loadProjects,
  loadSettings,
  normalizeBaseUrl,
  removeProject,
  restoreProject,
  restoreProjectList,
  savePending,
  saveSettings,
  type ProjectRecord,
} from "./store";

let fake: FakeHost;
/** The credential store's one entry; null when empty. */
let vault: string | null;
let vaultFailures: { read?: string; write?: string; delete?: string };

const stored = (key: string) => window.localStorage.getItem(key);
const store = (key: string, text: string) => window.localStorage.setItem(key, text);
const credentialCalls = (cmd: string) => fake.calls.filter((c) => c.cmd === cmd);

function project(id: string, createdAt: string, extra: Partial<ProjectRecord> = {}): ProjectRecord {
  return {
    id,
    name: `app-${id}`,
    vercelUrl: `https://app-${id}.vercel.app`,
    localPath: `/home/ana/Documents/VelartoProjects/app-${id}`,
    apiKey: `key-${id}`,
    createdAt,
    ...extra,
  };
}

beforeEach(() => {
  window.localStorage.clear();
  fake = installFakeHost();
  vault = null;
  vaultFailures = {};
  fake.handle("credential.read", () => {
    if (vaultFailures.read) throw new Error(vaultFailures.read);
    return vault;
  });
  fake.handle("credential.write", (args) => {
    if (vaultFailures.write) throw new Error(vaultFailures.write);
    vault = args.secret as string;
  });
  fake.handle("credential.delete", () => {
    if (vaultFailures.delete) throw new Error(vaultFailures.delete);
    vault = null;
  });
});

afterEach(() => {
  fake.uninstall();
});

describe("loadProjects", () => {
  it.each([
    ["absent", null],
    ["empty text", ""],
    ["an object", "{}"],
    ["a number", "5"],
    ["null", "null"],
    ["a JSON string", '"lista"'],
    ["text that is not JSON", "[{nope"],
  ])("%s reads as an empty list", (_, text) => {
    if (text !== null) store(STORAGE_KEYS.projects, text);
    expect(loadProjects()).toEqual([]);
  });

  it("drops invalid elements when reading and removes them from storage at the next write", () => {
    const valid = { ...project("1", "2026-01-01T10:00:00.000Z"), extra: { kept: true } };
    const invalid = [
      { ...project("2", "2026-01-02T10:00:00.000Z"), apiKey: undefined },
      { ...project("3", "2026-01-03T10:00:00.000Z"), apiKey: 7 },
      { ...project("4", "2026-01-04T10:00:00.000Z"), id: 4 },
      null,
      "texto",
      [project("5", "2026-01-05T10:00:00.000Z")],
    ];
    const text = JSON.stringify([invalid[0], valid, ...invalid.slice(1)]);
    store(STORAGE_KEYS.projects, text);

    expect(loadProjects()).toEqual([valid]);
    expect(stored(STORAGE_KEYS.projects)).toBe(text);

    const added = project("9", "2026-02-01T10:00:00.000Z");
    addProject(added);
    expect(JSON.parse(stored(STORAGE_KEYS.projects)!)).toEqual([added, valid]);
  });

  it("accepts empty strings as fields", () => {
    const blank = project("", "", { name: "", vercelUrl: "", localPath: "", apiKey: "" });
    store(STORAGE_KEYS.projects, JSON.stringify([blank]));
    expect(loadProjects()).toEqual([blank]);
  });

  it("sorts newest first and keeps the stored order of equal dates", () => {
    const list = [
      project("old", "2025-12-31T23:59:59.999Z"),
      project("twin-a", "2026-03-01T08:00:00.000Z"),
      project("new", "2026-06-01T08:00:00.000Z"),
      project("twin-b", "2026-03-01T08:00:00.000Z"),
      project("twin-c", "2026-03-01T08:00:00.000Z"),
    ];
    store(STORAGE_KEYS.projects, JSON.stringify(list));
    expect(loadProjects().map((p) => p.id)).toEqual(["new", "twin-a", "twin-b", "twin-c", "old"]);
  });
});

describe("addProject and removeProject", () => {
  it("puts the new record first whatever its date and stores the list", () => {
    store(STORAGE_KEYS.projects, JSON.stringify([project("a", "2026-05-01T00:00:00.000Z")]));
    const older = project("b", "2020-01-01T00:00:00.000Z");
    const list = addProject(older);
    expect(list.map((p) => p.id)).toEqual(["b", "a"]);
    expect(JSON.parse(stored(STORAGE_KEYS.projects)!)).toEqual(list);
  });

  it("replaces a record with the same id and moves it to the front, even when the old one was newer", () => {
    store(
      STORAGE_KEYS.projects,
      JSON.stringify([
        project("x", "2026-09-01T00:00:00.000Z", { vercelUrl: "https://velho.vercel.app" }),
        project("y", "2026-05-01T00:00:00.000Z"),
      ]),
    );
    const replacement = project("x", "2026-01-01T00:00:00.000Z", {
      vercelUrl: "https://novo.vercel.app",
    });
    const list = addProject(replacement);
    expect(list).toEqual([replacement, project("y", "2026-05-01T00:00:00.000Z")]);
  });

  it("removeProject drops every record with the id and stores the rest", () => {
    store(
      STORAGE_KEYS.projects,
      JSON.stringify([
        project("a", "2026-01-02T00:00:00.000Z"),
        project("b", "2026-01-01T00:00:00.000Z"),
      ]),
    );
    expect(removeProject("a").map((p) => p.id)).toEqual(["b"]);
    expect(loadProjects().map((p) => p.id)).toEqual(["b"]);
    expect(removeProject("nenhum").map((p) => p.id)).toEqual(["b"]);
  });

  it("passes a storage write failure to the caller", () => {
    const real = window.localStorage;
    const full = {
      getItem: (key: string) => real.getItem(key),
      setItem: () => {
        throw new Error("QuotaExceededError");
      },
    } as unknown as Storage;
    vi.spyOn(window, "localStorage", "get").mockReturnValue(full);
    expect(() => addProject(project("a", "2026-01-01T00:00:00.000Z"))).toThrow(
      "QuotaExceededError",
    );
  });
});

describe("pending creations", () => {
  it.each([
    ["no stored map", null],
    ["a map without the name", JSON.stringify({ outra: { name: "outra", apiKey: "k" } })],
    ["a stored array", JSON.stringify([{ name: "loja" }])],
    ["broken JSON", "{"],
    ["a damaged entry", JSON.stringify({ loja: 5 })],
  ])("loadPending with %s gives a record holding only the name and stores nothing", (_, text) => {
    if (text !== null) store(STORAGE_KEYS.pending, text);
    expect(loadPending("loja")).toEqual({ name: "loja" });
    expect(stored(STORAGE_KEYS.pending)).toBe(text);
  });

  it("loadPending ignores each checkpoint of the wrong type, so its step runs again", () => {
    const entry = {
      name: "outro-nome",
      apiKey: 42,
      remoteId: "17",
      repoCreated: "true",
      repoReady: true,
      envWritten: 1,
      vercelLinked: true,
      vercelEnvSet: null,
      vercelUrl: "",
      extra: "x",
    };
    store(STORAGE_KEYS.pending, JSON.stringify({ loja: entry }));
    expect(loadPending("loja")).toEqual({
      name: "loja",
      remoteId: "17",
      repoReady: true,
      vercelLinked: true,
    });
  });

  it("savePending replaces only its own entry; clearPending deletes only its own entry", () => {
    const other = { name: "outra", apiKey: "k2", remoteId: "2" };
    store(
      STORAGE_KEYS.pending,
      JSON.stringify({ outra: other, loja: { name: "loja", apiKey: "velha" } }),
    );

    savePending({ name: "loja", apiKey: "k1", remoteId: "1", repoCreated: true });
    expect(loadPending("loja")).toEqual({
      name: "loja",
      apiKey: "k1",
      remoteId: "1",
      repoCreated: true,
    });
    expect(loadPending("outra")).toEqual(other);

    clearPending("loja");
    expect(loadPending("loja")).toEqual({ name: "loja" });
    expect(JSON.parse(stored(STORAGE_KEYS.pending)!)).toEqual({ outra: other });
  });

  it("treats a name that is also an object property as an ordinary name", () => {
    for (const name of ["constructor", "__proto__"]) {
      savePending({ name, apiKey: `k-${name}` });
      expect(loadPending(name)).toEqual({ name, apiKey: `k-${name}` });
    }
    clearPending("__proto__");
    expect(loadPending("__proto__")).toEqual({ name: "__proto__" });
    expect(loadPending("constructor")).toEqual({ name: "constructor", apiKey: "k-constructor" });
    expect(loadPending("toString")).toEqual({ name: "toString" });
  });

  it("savePending over a damaged map starts a fresh one", () => {
    store(STORAGE_KEYS.pending, "[1,2]");
    savePending({ name: "loja", vercelUrl: "https://loja.vercel.app" });
    expect(JSON.parse(stored(STORAGE_KEYS.pending)!)).toEqual({
      loja: { name: "loja", vercelUrl: "https://loja.vercel.app" },
    });
  });
});

describe("normalizeBaseUrl", () => {
  it.each([
    ["  https://api.velarto.app/API/v1/  ", "https://api.velarto.app"],
    ["https://api.velarto.app/api/v1/", "https://api.velarto.app"],
    ["https://api.velarto.app/api///", "https://api.velarto.app"],
    ["https://api.velarto.app/Api", "https://api.velarto.app"],
    ["https://api.velarto.app/api/v2", "https://api.velarto.app/api/v2"],
    ["https://api.velarto.app/x/api", "https://api.velarto.app/x"],
    ["https://api.velarto.app/base//api", "https://api.velarto.app/base/"],
    ["https://api.velarto.app/api/v1/api", "https://api.velarto.app/api/v1"],
    ["/api", ""],
    ["   ", ""],
    ["http://127.0.0.1:8000", "http://127.0.0.1:8000"],
  ])("%j → %j", (input, expected) => {
    expect(normalizeBaseUrl(input)).toBe(expected);
  });
});

describe("TEMPLATE_REPO_PATTERN", () => {
  it.each([
    ["orvessa/velarto-template", true],
    ["Owner-1/repo.name_x-y", true],
    ["owner/repo/extra", false],
    ["own er/repo", false],
    ["owner_x/repo", false],
    ["/repo", false],
    ["owner/", false],
  ])("%j → %s", (text, ok) => {
    expect(TEMPLATE_REPO_PATTERN.test(text)).toBe(ok);
  });
});

describe("loadSettings", () => {
  it.each([
    ["nothing stored", null, { apiUrl: DEFAULT_API_URL, templateRepo: DEFAULT_TEMPLATE_REPO }],
    ["not an object", "[1]", { apiUrl: DEFAULT_API_URL, templateRepo: DEFAULT_TEMPLATE_REPO }],
    ["broken JSON", "{", { apiUrl: DEFAULT_API_URL, templateRepo: DEFAULT_TEMPLATE_REPO }],
    [
      "blank and wrongly typed fields",
      JSON.stringify({ apiUrl: "   ", templateRepo: "" }),
      { apiUrl: DEFAULT_API_URL, templateRepo: DEFAULT_TEMPLATE_REPO },
    ],
    [
      "numbers",
      JSON.stringify({ apiUrl: 5, templateRepo: true }),
      { apiUrl: DEFAULT_API_URL, templateRepo: DEFAULT_TEMPLATE_REPO },
    ],
    [
      "usable values as stored",
      JSON.stringify({ apiUrl: " http://localhost:8000 ", templateRepo: "eu/modelo" }),
      { apiUrl: " http://localhost:8000 ", templateRepo: "eu/modelo" },
    ],
  ])("%s", async (_, text, expected) => {
    if (text !== null) store(STORAGE_KEYS.settings, text);
    const onProblem = vi.fn();
    expect(await loadSettings(onProblem)).toEqual({ adminToken: "", ...expected });
    expect(onProblem).not.toHaveBeenCalled();
  });

  it.each([
    ["  chave  ", "chave"],
    ["   ", ""],
    [null, ""],
  ])("reads the key %j from the credential store as %j", async (secret, expected) => {
    vault = secret;
    expect((await loadSettings()).adminToken).toBe(expected);
  });

  it("moves a plain key into the credential store once and rewrites the record without it", async () => {
    store(
      STORAGE_KEYS.settings,
      JSON.stringify({ apiUrl: "http://localhost:8000", adminToken: " antiga ", other: 1 }),
    );
    const onProblem = vi.fn();

    expect(await loadSettings(onProblem)).toEqual({
      adminToken: "antiga",
      apiUrl: "http://localhost:8000",
      templateRepo: DEFAULT_TEMPLATE_REPO,
    });
    expect(vault).toBe("antiga");
    expect(JSON.parse(stored(STORAGE_KEYS.settings)!)).toEqual({
      apiUrl: "http://localhost:8000",
      other: 1,
    });

    expect((await loadSettings(onProblem)).adminToken).toBe("antiga");
    expect(credentialCalls("credential.write")).toHaveLength(1);
    expect(onProblem).not.toHaveBeenCalled();
  });

  it("keeps the plain record and reports when the credential store refuses the move", async () => {
    const text = JSON.stringify({ adminToken: "antiga", templateRepo: "eu/modelo" });
    store(STORAGE_KEYS.settings, text);
    vaultFailures.write = "cofre trancado";
    const onProblem = vi.fn();

    expect(await loadSettings(onProblem)).toEqual({
      adminToken: "antiga",
      apiUrl: DEFAULT_API_URL,
      templateRepo: "eu/modelo",
    });
    expect(stored(STORAGE_KEYS.settings)).toBe(text);
    expect(onProblem).toHaveBeenCalledExactlyOnceWith(KEY_MIGRATION_FAILED);

    vaultFailures = {};
    expect((await loadSettings(onProblem)).adminToken).toBe("antiga");
    expect(vault).toBe("antiga");
    expect(JSON.parse(stored(STORAGE_KEYS.settings)!)).toEqual({ templateRepo: "eu/modelo" });
  });

  it.each([
    ["with a plain key", JSON.stringify({ adminToken: "antiga" }), "antiga", KEY_MIGRATION_FAILED],
    ["without a plain key", JSON.stringify({ apiUrl: "http://localhost:1" }), "", KEY_READ_FAILED],
  ])(
    "an unreadable credential store %s loses nothing and is reported",
    async (_, text, key, message) => {
      store(STORAGE_KEYS.settings, text);
      vaultFailures.read = "sem serviço";
      const onProblem = vi.fn();
      expect((await loadSettings(onProblem)).adminToken).toBe(key);
      expect(onProblem).toHaveBeenCalledExactlyOnceWith(message);
      expect(stored(STORAGE_KEYS.settings)).toBe(text);
      expect(credentialCalls("credential.write")).toEqual([]);
    },
  );

  it("prefers the credential store and removes a plain copy left behind", async () => {
    vault = "do-cofre";
    store(
      STORAGE_KEYS.settings,
      JSON.stringify({ apiUrl: "http://localhost:2", adminToken: "sobra" }),
    );
    expect((await loadSettings()).adminToken).toBe("do-cofre");
    expect(vault).toBe("do-cofre");
    expect(JSON.parse(stored(STORAGE_KEYS.settings)!)).toEqual({ apiUrl: "http://localhost:2" });
  });

  it("never rejects, even when the problem listener throws", async () => {
    vaultFailures.read = "x";
    const settings = await loadSettings(() => {
      throw new Error("tela");
    });
    expect(settings.adminToken).toBe("");
  });
});

describe("saveSettings", () => {
  it.each([
    {
      name: "trims and normalises",
      input: {
        adminToken: "  segredo  ",
        apiUrl: " https://api.velarto.app/api/v1/ ",
        templateRepo: " eu/modelo ",
      },
      result: {
        adminToken: "segredo",
        apiUrl: "https://api.velarto.app",
        templateRepo: "eu/modelo",
      },
    },
    {
      name: "falls back to the defaults",
      input: { adminToken: "k", apiUrl: "/api", templateRepo: "   " },
      result: { adminToken: "k", apiUrl: DEFAULT_API_URL, templateRepo: DEFAULT_TEMPLATE_REPO },
    },
  ])("$name", async ({ input, result }) => {
    expect(await saveSettings(input)).toEqual(result);
    expect(vault).toBe(result.adminToken);
    expect(JSON.parse(stored(STORAGE_KEYS.settings)!)).toEqual({
      apiUrl: result.apiUrl,
      templateRepo: result.templateRepo,
    });
    expect(await loadSettings()).toEqual(result);
  });

  it("an empty key deletes the stored one", async () => {
    vault = "antiga";
    const saved = await saveSettings({
      adminToken: "   ",
      apiUrl: "http://localhost:8000",
      templateRepo: "eu/x",
    });
    expect(saved.adminToken).toBe("");
    expect(credentialCalls("credential.delete")).toHaveLength(1);
    expect(credentialCalls("credential.write")).toEqual([]);
    expect((await loadSettings()).adminToken).toBe("");
  });

  it("never writes the key into the settings record", async () => {
    store(
      STORAGE_KEYS.settings,
      JSON.stringify({ adminToken: "velha", apiUrl: "http://localhost:1" }),
    );
    await saveSettings({ adminToken: "nova", apiUrl: "http://localhost:1", templateRepo: "" });
    expect(stored(STORAGE_KEYS.settings)).not.toContain("velha");
    expect(stored(STORAGE_KEYS.settings)).not.toContain("nova");
  });

  it.each([
    {
      name: "a refused new key keeps an older plain key and never stores the new one in the clear",
      previous: { adminToken: "velha", apiUrl: "http://localhost:1" },
      input: { adminToken: "nova", apiUrl: "http://localhost:9/", templateRepo: "eu/y" },
      failure: { write: "cofre trancado" },
      record: { apiUrl: "http://localhost:9", templateRepo: "eu/y", adminToken: "velha" },
    },
    {
      name: "a refused new key without an older plain key stores only the address and template",
      previous: {},
      input: { adminToken: "nova", apiUrl: "", templateRepo: "" },
      failure: { write: "cofre trancado" },
      record: { apiUrl: DEFAULT_API_URL, templateRepo: DEFAULT_TEMPLATE_REPO },
    },
    {
      name: "a refused deletion drops the plain key the user cleared",
      previous: { adminToken: "velha" },
      input: { adminToken: "", apiUrl: "", templateRepo: "" },
      failure: { delete: "cofre trancado" },
      record: { apiUrl: DEFAULT_API_URL, templateRepo: DEFAULT_TEMPLATE_REPO },
    },
  ])("$name", async ({ previous, input, failure, record }) => {
    store(STORAGE_KEYS.settings, JSON.stringify(previous));
    vaultFailures = failure;
    await expect(saveSettings(input)).rejects.toThrow(
      "Não consegui guardar a chave de acesso no cofre de senhas do sistema: cofre trancado",
    );
    expect(JSON.parse(stored(STORAGE_KEYS.settings)!)).toEqual(record);
    expect(stored(STORAGE_KEYS.settings)).not.toContain("nova");
  });
});

describe("the host's copy of the list", () => {
  /** The host's file: null until the page writes one. */
  let copy: string | null;
  let envFiles: Record<string, string>;

  /** The projects of the host's copy, as written. */
  const copied = () => (JSON.parse(copy!) as { projects: Record<string, unknown>[] }).projects;

  beforeEach(() => {
    copy = null;
    envFiles = {};
    fake.handle("read_project_list_copy", () => copy);
    fake.handle("write_project_list_copy", ({ contents }) => {
      copy = contents as string;
    });
    fake.handle("path.join", ({ parts }) => (parts as string[]).join("/"));
    fake.handle("fs.exists", ({ path }) => (path as string) in envFiles);
    fake.handle("fs.readTextFile", ({ path }) => envFiles[path as string]);
  });

  it("follows every change of the list, without the project keys", async () => {
    addProject(project("1", "2024-01-01T00:00:00.000Z"));
    addProject(project("2", "2024-02-01T00:00:00.000Z"));
    removeProject("1");
    await listCopySettled();
    const kept = copied();
    expect(kept.map((p) => p.id)).toEqual(["2"]);
    expect(kept[0]).not.toHaveProperty("apiKey");
    expect(copy).not.toContain("key-");
  });

  it("ends as the last list even when changes come faster than the host writes", async () => {
    let release = () => {};
    const writes: string[] = [];
    fake.handle("write_project_list_copy", async ({ contents }) => {
      writes.push(contents as string);
      if (writes.length === 1) await new Promise<void>((resolve) => (release = resolve));
      copy = contents as string;
    });
    addProject(project("1", "2024-01-01T00:00:00.000Z"));
    addProject(project("2", "2024-02-01T00:00:00.000Z"));
    addProject(project("3", "2024-03-01T00:00:00.000Z"));
    release();
    await listCopySettled();
    // The middle list was never written: only the newest waiting one follows the first.
    expect(writes).toHaveLength(2);
    expect(copied().map((p) => p.id)).toEqual(["3", "2", "1"]);
  });

  it("a refused write loses nothing: the list is stored and the next change writes again", async () => {
    fake.handle("write_project_list_copy", () => {
      throw new Error("disco cheio");
    });
    expect(() => addProject(project("1", "2024-01-01T00:00:00.000Z"))).not.toThrow();
    await listCopySettled();
    expect(loadProjects().map((p) => p.id)).toEqual(["1"]);
  });

  it.each([
    { name: "missing", own: null },
    { name: "empty", own: "[]" },
    { name: "unreadable", own: "{{" },
  ])(
    "an emptied web view list ($name) is restored from the copy, keys read back from .env.local",
    async ({ own }) => {
      if (own !== null) store(STORAGE_KEYS.projects, own);
      const saved = [
        { ...project("1", "2024-01-01T00:00:00.000Z"), apiKey: undefined },
        { ...project("2", "2024-02-01T00:00:00.000Z"), apiKey: undefined },
      ];
      copy = JSON.stringify(saved);
      envFiles["/home/ana/Documents/VelartoProjects/app-2/.env.local"] =
        "NEXT_PUBLIC_API_URL=https://api.velarto.app/api/v1\nNEXT_PUBLIC_PROJECT_KEY=pk_dois\n";
      const restored = await restoreProjectList();
      expect(restored.map((p) => [p.id, p.apiKey])).toEqual([
        ["2", "pk_dois"],
        ["1", ""],
      ]);
      expect(loadProjects().map((p) => p.id)).toEqual(["2", "1"]);
    },
  );

  it("a missing copy is made from the web view's list; with both, the web view's list wins", async () => {
    addProject(project("1", "2024-01-01T00:00:00.000Z"));
    await listCopySettled();
    copy = null;
    expect((await restoreProjectList()).map((p) => p.id)).toEqual(["1"]);
    await listCopySettled();
    expect(copied().map((p) => p.id)).toEqual(["1"]);

    // A copy an earlier release wrote (no revision) never wins over a list this one stored.
    copy = JSON.stringify([project("9", "2025-01-01T00:00:00.000Z")]);
    expect((await restoreProjectList()).map((p) => p.id)).toEqual(["1"]);
  });

  describe("the newer list wins at start", () => {
    /** What the web view holds after its lazy write was lost: the list as it stood before. */
    function webViewLost(list: ProjectRecord[], revision: number): void {
      store(STORAGE_KEYS.projects, JSON.stringify(list));
      store(STORAGE_KEYS.projectsRevision, String(revision));
    }

    it.each([
      {
        case: "the last app removed, then closed before the web view stored it",
        before: [project("1", "2024-01-01T00:00:00.000Z")],
        change: () => removeProject("1"),
        expected: [],
      },
      {
        case: "an app created just before a crash",
        before: [project("1", "2024-01-01T00:00:00.000Z")],
        change: () => addProject(project("2", "2024-02-01T00:00:00.000Z")),
        expected: ["2", "1"],
      },
    ])("$case", async ({ before, change, expected }) => {
      for (const record of [...before].reverse()) addProject(record);
      await listCopySettled();
      const revision = Number(stored(STORAGE_KEYS.projectsRevision));
      change();
      await listCopySettled();
      webViewLost(before, revision);
      // The new app's key is in its own .env.local, as creation wrote it.
      envFiles["/home/ana/Documents/VelartoProjects/app-2/.env.local"] =
        "NEXT_PUBLIC_API_URL=https://api.velarto.app/api/v1\nNEXT_PUBLIC_PROJECT_KEY=key-2\n";
      const restored = await restoreProjectList();
      expect(restored.map((p) => p.id)).toEqual(expected);
      // The keys the copy never holds come from the web view's records, else from .env.local.
      for (const record of restored) expect(record.apiKey).toBe(`key-${record.id}`);
      expect(loadProjects().map((p) => p.id)).toEqual(expected);
    });

    it("a copy older than the web view's list is written anew from it", async () => {
      addProject(project("1", "2024-01-01T00:00:00.000Z"));
      await listCopySettled();
      const older = copy;
      addProject(project("2", "2024-02-01T00:00:00.000Z"));
      await listCopySettled();
      copy = older;
      expect((await restoreProjectList()).map((p) => p.id)).toEqual(["2", "1"]);
      await listCopySettled();
      expect(copied().map((p) => p.id)).toEqual(["2", "1"]);
    });
  });

  it("a copy the host cannot give, or a damaged one, leaves the list as it is", async () => {
    fake.handle("read_project_list_copy", () => {
      throw new Error("Comando desconhecido");
    });
    expect(await restoreProjectList()).toEqual([]);
    fake.handle("read_project_list_copy", () => "{não é json");
    expect(await restoreProjectList()).toEqual([]);
    expect(stored(STORAGE_KEYS.projects)).toBeNull();
  });

  it("restoreProject puts a removed record back where its date places it", () => {
    addProject(project("1", "2024-01-01T00:00:00.000Z"));
    addProject(project("3", "2024-03-01T00:00:00.000Z"));
    const second = project("2", "2024-02-01T00:00:00.000Z");
    addProject(second);
    removeProject("2");
    expect(restoreProject(second).map((p) => p.id)).toEqual(["3", "2", "1"]);
  });
});

describe("a deletion record", () => {
  it.each([
    {
      name: "kept when whole",
      deleting: { startedAt: "x", repository: "ana/a", vercelProjectId: null, done: ["vercel"] },
      kept: true,
    },
    {
      name: "dropped with an unknown part",
      deleting: { startedAt: "x", repository: "ana/a", vercelProjectId: null, done: ["tudo"] },
      kept: false,
    },
    {
      name: "dropped with an empty repository",
      deleting: { startedAt: "x", repository: "", vercelProjectId: null, done: [] },
      kept: false,
    },
  ])("is $name", ({ deleting, kept }) => {
    store(
      STORAGE_KEYS.projects,
      JSON.stringify([{ ...project("1", "2024-01-01T00:00:00.000Z"), deleting }]),
    );
    expect("deleting" in loadProjects()[0]!).toBe(kept);
  });
});
