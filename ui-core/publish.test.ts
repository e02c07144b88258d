import { readdirSync } from "node:fs";
import path from "node:path";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { CreationError } from "./creation-error";
import {
  commitMessage,
  ENV_RULE_ADDED,
  NOTHING_TO_PUBLISH,
  publicationState,
  publishChanges,
  REMOTE_AHEAD_MESSAGE,
  settlePublication,
} from "./publish";
import { secretsUntrackedNotice } from "./git";
import { runTool } from "./runner";
import { failed, ScriptedTools, succeeded } from "./setup/testing/scripted-tools";
import { addProject, loadProjects, type ProjectRecord } from "./store";
import { installFakeHost, type FakeHost } from "./testing/fake-host";
import { gitWorld as realGitWorld } from "./testing/real-git";

vi.mock("./runner", () => ({ runTool: vi.fn(), openClaudeCode: vi.fn() }));

const FOLDER = "/home/ana/Documents/VelartoProjects/loja";
const PROJECT: ProjectRecord = {
  id: "17",
  name: "loja",
  vercelUrl: "https://loja.vercel.app",
  localPath: FOLDER,
  apiKey: "pk_live_1",
  createdAt: "2026-03-01T10:00:00.000Z",
  publishedAt: "2026-03-01T10:00:00.000Z",
  publishedCommit: "aaa111",
  vercelTeamId: "team_ana",
};

let tools: ScriptedTools;
let host: FakeHost;
let files: Map<string, string>;

/** A folder as git sees it: changes, the commit checked out, and its distance to GitHub. */
function gitWorld({
  dirty = false,
  head = "aaa111",
  ahead = "0",
  behind = "0",
  ignored = true,
  identity = true,
}: {
  dirty?: boolean;
  head?: string;
  ahead?: string;
  behind?: string;
  ignored?: boolean;
  identity?: boolean;
} = {}) {
  let committed = false;
  tools
    .on("git status --porcelain", () => succeeded(dirty && !committed ? " M app/page.tsx\n" : ""))
    .on("git rev-parse HEAD", () => succeeded(committed ? "bbb222\n" : `${head}\n`))
    .on("git rev-list --count @{upstream}..HEAD", succeeded(`${ahead}\n`))
    .on("git rev-list --count HEAD..@{upstream}", succeeded(`${behind}\n`))
    // Nothing half-done, on main, no file too big: what the checks before acting read.
    .on("git rev-parse -q --verify", failed())
    .on("git rev-parse --git-path", (call) => succeeded(`.git/${call.args[2]}\n`))
    .on("git symbolic-ref", succeeded("main\n"))
    .on("git ls-files", succeeded())
    .on("git ls-tree", succeeded())
    .on("git worktree", succeeded())
    .on("git check-ignore", ignored ? succeeded() : failed())
    // Reading the identity fails without one (exit 1); setting it succeeds.
    .on("git config user.email", (call) =>
      call.args.length > 2 || identity ? succeeded("ana@exemplo.com\n") : failed(),
    )
    .on("git config", succeeded())
    .on("git add", succeeded())
    .on("git commit", () => {
      committed = true;
      return succeeded();
    })
    .on("git fetch", succeeded())
    .on("git rev-list --left-right --count", () =>
      succeeded(`${committed ? Number(ahead) + 1 : ahead}\t${behind}\n`),
    )
    .on("git rev-parse --abbrev-ref", succeeded("origin/main\n"))
    .on("git push", succeeded())
    .on("gh auth status", succeeded("", "✓ Logged in to github.com account octocat (keyring)"))
    .on("gh api", succeeded('{"login":"octocat","id":1}'))
    .on("gh", succeeded())
    .on("git --version", succeeded("git version 2.39.5"))
    .on("vercel whoami", succeeded("ana"))
    .on("vercel project inspect", succeeded('{"id":"prj_loja","name":"loja"}'))
    .on("vercel link", succeeded())
    .on("vercel git disconnect", succeeded())
    .on("vercel deploy", (call) => {
      call.options.onLine?.("Aliased: https://loja.vercel.app [3s]", "stderr");
      return succeeded("", "Aliased: https://loja.vercel.app [3s]");
    });
}

async function publish() {
  const progress: [number, string][] = [];
  try {
    const outcome = await publishChanges(loadProjects()[0], (step, text) =>
      progress.push([step, text]),
    );
    return { outcome, progress };
  } catch (error) {
    return { error, progress };
  }
}

beforeEach(() => {
  window.localStorage.clear();
  addProject(PROJECT);
  tools = new ScriptedTools();
  vi.mocked(runTool).mockImplementation(tools.run);
  files = new Map([[`${FOLDER}/.vercel/project.json`, "{}"]]);
  host = installFakeHost();
  host.handle("path.join", ({ parts }) => (parts as string[]).join("/"));
  host.handle("fs.exists", ({ path }) => files.has(path as string));
  host.handle("fs.readTextFile", ({ path }) => files.get(path as string) ?? "");
  host.handle("fs.mkdir", () => undefined);
  host.handle("path.resolve", ({ parts }) => (parts as string[]).join("/"));
  host.handle("fs.writeTextFile", ({ path, contents }) => {
    files.set(path as string, contents as string);
  });
});

afterEach(() => host.uninstall());

describe("publishChanges", () => {
  it("commits, pushes and deploys a changed folder, and remembers what is live", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(new Date("2026-12-14T13:30:00.000Z"));
    gitWorld({ dirty: true, identity: false });
    const { outcome, progress, error } = await publish();
    vi.useRealTimers();

    expect(error).toBeUndefined();
    const actions = tools.lines.filter((line) =>
      /^(git (add|commit|push|config user)|vercel (link|deploy))/.test(line),
    );
    expect(actions).toEqual([
      "git config user.email",
      "git config user.name octocat",
      "git config user.email octocat@users.noreply.github.com",
      "git add --all",
      `git commit --quiet -m ${commitMessage(new Date("2026-12-14T13:30:00.000Z"))}`,
      "git push --quiet origin HEAD:refs/heads/main",
      "vercel deploy --prod --yes --scope team_ana",
    ]);
    expect(
      tools.calls
        .filter((call) => call.id === "git" && call.args[0] !== "--version")
        .every((call) => call.folder === FOLDER),
    ).toBe(true);
    expect(progress.map(([step]) => step)).toEqual([...progress.map(([step]) => step)].sort());
    const stored = {
      ...PROJECT,
      publishedAt: "2026-12-14T13:30:00.000Z",
      publishedCommit: "bbb222",
    };
    expect(outcome).toEqual({ kind: "published", project: stored, notices: [] });
    expect(loadProjects()).toEqual([stored]);
  });

  it("runs nothing that needs the network when the app is live as it stands", async () => {
    gitWorld();
    expect((await publish()).outcome).toEqual({ kind: "nothing-new" });
    expect(tools.lines.every((line) => /^git (status|rev-parse|rev-list --count)/.test(line))).toBe(
      true,
    );
    expect(NOTHING_TO_PUBLISH).toBe("Nada novo para publicar.");
  });

  it.each([
    [
      "commits made but not pushed",
      { ahead: "2" },
      [
        "git push --quiet origin HEAD:refs/heads/main",
        "vercel deploy --prod --yes --scope team_ana",
      ],
    ],
    // A retry after a failed deployment: committed and pushed already, the deployment only.
    [
      "pushed but not deployed",
      { head: "ccc333" },
      ["vercel deploy --prod --yes --scope team_ana"],
    ],
  ])("%s: resumes where the last run stopped", async (_name, world, expected) => {
    gitWorld(world);
    const { outcome } = await publish();
    expect(outcome?.kind).toBe("published");
    expect(tools.lines.filter((line) => /^(git (commit|push)|vercel deploy)/.test(line))).toEqual(
      expected,
    );
  });

  it("never forces or merges when GitHub has commits this folder lacks", async () => {
    gitWorld({ dirty: true, behind: "1" });
    const { error } = await publish();
    expect(error).toBeInstanceOf(CreationError);
    // Found before anything is committed, pushed or deployed.
    expect(error).toMatchObject({ step: 1, message: REMOTE_AHEAD_MESSAGE });
    expect(
      tools.lines.some((line) =>
        /^git (add|commit|push|merge|pull|rebase)|^vercel deploy/.test(line),
      ),
    ).toBe(false);
  });

  it("adds the keys' ignore rule before staging when the ignore file lost it", async () => {
    gitWorld({ dirty: true, ignored: false });
    tools.on("git check-ignore -q -- node_modules/.package-lock.json", succeeded());
    files.set(`${FOLDER}/.gitignore`, "node_modules\n.next");
    const { progress } = await publish();
    expect(files.get(`${FOLDER}/.gitignore`)).toBe("node_modules\n.next\n.env*.local\n.vercel\n");
    expect(progress).toContainEqual([2, ENV_RULE_ADDED]);
    const lines = tools.lines;
    expect(lines.indexOf("git add --all")).toBeGreaterThan(
      lines.indexOf("git check-ignore -q -- .env.local"),
    );
  });

  it("links the folder again when its .vercel/ is gone, and publishes the CLI's edits with it", async () => {
    gitWorld({ head: "ccc333" });
    files.clear();
    let linked = false;
    tools
      .on("vercel link", () => {
        linked = true;
        return succeeded();
      })
      .on("git status --porcelain", () => succeeded(linked ? " M .gitignore\n" : ""));
    await publish();
    const order = tools.lines.filter((line) => /^(vercel (link|git)|git (commit|push))/.test(line));
    expect(order.slice(0, 3)).toEqual([
      "vercel link --yes --project loja --scope team_ana",
      "vercel git disconnect --yes --scope team_ana",
      expect.stringMatching(/^git commit/),
    ]);
  });

  describe("the project the app made, known by its id", () => {
    const OWN = { ...PROJECT, vercelProjectId: "prj_loja" };
    const linkTo = (projectId: string, orgId = "team_ana") =>
      files.set(
        `${FOLDER}/.vercel/project.json`,
        JSON.stringify({ projectId, orgId, projectName: "loja" }),
      );
    const moved = () =>
      tools.lines.filter((line) => /^(git (commit|push)|vercel (link|deploy))/.test(line));

    beforeEach(() => {
      window.localStorage.clear();
      addProject(OWN);
      gitWorld({ dirty: true });
    });

    it.each([
      ["another project", () => linkTo("prj_outro")],
      ["the same id in another team", () => linkTo("prj_loja", "team_acme")],
    ])("a link to %s stops before anything moves", async (_case, link) => {
      link();
      const { error } = await publish();
      expect((error as CreationError).message).toBe(
        "A pasta do app “loja” está vinculada a outro projeto da Vercel (“loja”), não ao que o app criou. Nada foi alterado.",
      );
      expect(moved()).toEqual([]);
    });

    it.each([
      [
        "another repository of the account",
        succeeded('{"id":7,"full_name":"ana/portfolio","template_repository":null}'),
        "A pasta do app “loja” envia para o repositório “ana/portfolio” do GitHub, que não é o que o app criou (“ana/loja”). Nada foi alterado.",
      ],
      [
        "a repository GitHub no longer has",
        failed({ stderr: "gh: Not Found (HTTP 404)" }),
        "O repositório “ana/loja” do app “loja” não está mais no GitHub. Nada foi alterado.",
      ],
    ])("an origin that names %s stops before anything moves", async (_case, facts, message) => {
      window.localStorage.clear();
      addProject({ ...OWN, githubRepoId: "610000001", githubRepo: "ana/loja" });
      linkTo("prj_loja");
      tools
        .on(
          "git config --get remote.origin.url",
          succeeded("https://github.com/ana/portfolio.git\n"),
        )
        .on("gh api --hostname github.com repos/ana/portfolio", facts)
        .on(
          "gh api --hostname github.com --include user",
          succeeded('HTTP/2.0 200 OK\nX-Oauth-Scopes: repo, delete_repo\n\n{"login":"ana"}'),
        );
      const { error } = await publish();
      expect((error as CreationError).message).toBe(message);
      expect(moved()).toEqual([]);
    });

    it("its own link publishes", async () => {
      linkTo("prj_loja");
      const { outcome } = await publish();
      expect(outcome).toMatchObject({ kind: "published" });
    });

    it.each([
      [
        "removed on Vercel's site",
        failed({ stderr: 'Error: There is no project for "prj_loja"' }),
        "O projeto da Vercel que o app “loja” criou não existe mais. Nada foi alterado.",
      ],
      [
        "in a team the account no longer reaches",
        failed({
          stderr:
            "Error: The specified scope does not exist\nLearn More: https://err.sh/vercel/scope-not-existent",
        }),
        "A conta da Vercel conectada não alcança o time team_ana, onde está este app: a conta saiu desse time, ele foi removido, ou é outra conta. Conecte a conta da Vercel que participa do time.",
      ],
    ])("its project %s: nothing moves", async (_case, answer, message) => {
      linkTo("prj_loja");
      tools.on("vercel project inspect", answer);
      const { error } = await publish();
      expect((error as CreationError).message).toBe(message);
      expect(moved()).toEqual([]);
    });

    it("a lost link is made again to its own project by its id, whatever it is called now", async () => {
      files.clear();
      tools.on("vercel link", () => {
        linkTo("prj_loja");
        return succeeded();
      });
      const { outcome } = await publish();
      expect(outcome).toMatchObject({ kind: "published" });
      expect(tools.lines.filter((line) => line.startsWith("vercel link"))).toEqual([
        "vercel link --yes --project prj_loja --scope team_ana",
      ]);
      expect(tools.lines).toContain("vercel project inspect prj_loja --json --scope team_ana");
    });
  });

  it("promotes its deployment when the address still serves another (after a rollback)", async () => {
    gitWorld({ dirty: true });
    const deployment = "https://loja-n3w-ana.vercel.app";
    let promoted = false;
    tools
      .on("vercel deploy", succeeded(deployment, "▲ Aliased         https://loja-ana.vercel.app"))
      .on("vercel inspect", () =>
        succeeded(
          JSON.stringify({
            id: promoted ? "dpl_new" : "dpl_old",
            url: promoted ? "loja-n3w-ana.vercel.app" : "loja-0ld-ana.vercel.app",
          }),
        ),
      )
      .on("vercel promote", () => {
        promoted = true;
        return succeeded();
      });
    const { outcome, error } = await publish();
    expect(error).toBeUndefined();
    expect(tools.lines.filter((line) => /^vercel (inspect|promote)/.test(line))).toEqual([
      "vercel inspect https://loja.vercel.app --json --scope team_ana",
      `vercel promote ${deployment} --yes --scope team_ana`,
      "vercel inspect https://loja.vercel.app --json --scope team_ana",
    ]);
    // The production address stays the app's own, not the alias the CLI named this time.
    expect(outcome).toMatchObject({ project: { vercelUrl: "https://loja.vercel.app" } });
  });

  it("fails when the address still serves another version after the promotion", async () => {
    gitWorld({ dirty: true });
    tools
      .on("vercel deploy", succeeded("https://loja-n3w-ana.vercel.app", ""))
      .on(
        "vercel inspect",
        succeeded(JSON.stringify({ id: "dpl_old", url: "loja-0ld-ana.vercel.app" })),
      )
      .on("vercel promote", succeeded());
    const { error } = await publish();
    expect(error).toMatchObject({
      step: 4,
      message:
        "A nova versão foi publicada, mas o endereço do app ainda mostra outra. Tente publicar de novo.",
    });
  });

  it("refuses a folder that is gone or not a git project, before anything else", async () => {
    tools.on("git", failed({ stderr: "fatal: not a git repository" }));
    const { error } = await publish();
    expect(error).toMatchObject({ step: 1, details: FOLDER });
    expect(tools.lines).toEqual(["git status --porcelain"]);
  });

  it("a failed build keeps its last lines, and the commit stays made", async () => {
    gitWorld({ dirty: true });
    tools.on("vercel deploy", failed({ stderr: 'Error: Command "npm run build" exited with 1' }));
    const { error } = await publish();
    expect(error).toMatchObject({
      step: 4,
      message:
        "O aplicativo não conseguiu ser montado na Vercel. Tente novamente; se continuar, peça ajuda e envie os detalhes técnicos.",
    });
    expect(loadProjects()[0].publishedCommit).toBe("aaa111");
  });
});

describe("publicationState", () => {
  it.each([
    ["live as it stands", {}, { kind: "published", at: PROJECT.publishedAt }],
    ["uncommitted changes", { dirty: true }, { kind: "unpublished" }],
    ["commits not pushed", { ahead: "1" }, { kind: "unpublished" }],
    ["a commit not deployed", { head: "ccc333" }, { kind: "unpublished" }],
  ] as const)("%s", async (_name, world, state) => {
    gitWorld(world);
    expect(await publicationState(PROJECT)).toEqual(state);
  });

  it("is unknown for a folder git does not know, and falls back to the creation date", async () => {
    tools.on("git", failed());
    expect(await publicationState(PROJECT)).toEqual({ kind: "unknown" });
    gitWorld();
    const { publishedAt: _unused, ...created } = PROJECT;
    expect(await publicationState(created)).toEqual({ kind: "published", at: PROJECT.createdAt });
  });
});

it("names the date and time in Brazilian Portuguese in the commit message", () => {
  expect(commitMessage(new Date(2026, 11, 14, 9, 5))).toBe(
    "Atualização pelo Velarto Hub em 14/12/2026 às 09:05",
  );
});

describe("after a publication cut short", () => {
  let world: ReturnType<typeof realGitWorld>;
  let head: string;
  let project: ProjectRecord;

  beforeEach(() => {
    window.localStorage.clear();
    world = realGitWorld();
    vi.mocked(runTool).mockImplementation(world.run);
    // The app committed and pushed, Vercel built the deployment, and the app closed meanwhile.
    world.write("app/page.tsx", "bolo de cenoura\n");
    head = world.commit(commitMessage(new Date()));
    world.git(["push", "--quiet", "origin", "main"]);
    project = { ...PROJECT, localPath: world.folder, publishedCommit: "aaa111" };
    addProject(project);
  });

  afterEach(() => world.remove());

  const LIVE_AT = Date.UTC(2026, 11, 14, 13, 30);

  it("production serving the folder's own commit makes the record say published", async () => {
    expect(await publicationState(project)).toEqual({ kind: "unpublished" });
    const settled = await settlePublication(project, { commit: head, createdAt: LIVE_AT });
    expect(settled).toMatchObject({
      publishedCommit: head,
      publishedAt: new Date(LIVE_AT).toISOString(),
    });
    expect(loadProjects()[0]).toEqual(settled);
    expect(await publicationState(settled!)).toMatchObject({ kind: "published" });
    // Said once: the next look changes nothing.
    expect(await settlePublication(settled!, { commit: head, createdAt: LIVE_AT })).toBeNull();
  });

  it.each([
    ["the folder changed since", () => world.write("app/page.tsx", "mais uma\n"), () => head],
    [
      "its commit is not on GitHub",
      () => {
        world.write("app/page.tsx", "só aqui\n");
        world.commit("Só aqui");
      },
      () => world.git(["rev-parse", "HEAD"]),
    ],
    ["another commit is live", () => undefined, () => "0123456789abcdef0123456789abcdef01234567"],
    ["no commit is known of the live version", () => undefined, () => null],
  ])("nothing changes when %s", async (_label, change, live) => {
    change();
    expect(await settlePublication(project, { commit: live(), createdAt: LIVE_AT })).toBeNull();
    expect(loadProjects()[0]!.publishedCommit).toBe("aaa111");
  });

  it("a going back left half-done is not taken for a publication", async () => {
    const halfway: ProjectRecord = {
      ...project,
      goingBack: { id: "dpl_1", url: "https://x.vercel.app", commit: head, createdAt: LIVE_AT },
    };
    expect(await settlePublication(halfway, { commit: head, createdAt: LIVE_AT })).toBeNull();
  });
});

describe("keys never leave the computer", () => {
  let world: ReturnType<typeof realGitWorld>;
  let uploaded: string[];
  let project: ProjectRecord;
  const NEW_KEY = "STRIPE_SECRET_KEY=sk_live_nova_chave";

  function listFiles(root: string, under = ""): string[] {
    return readdirSync(path.join(root, under), { withFileTypes: true }).flatMap((entry) => {
      const name = under ? `${under}/${entry.name}` : entry.name;
      if (name === ".git") return [];
      return entry.isDirectory() ? listFiles(root, name) : [name];
    });
  }

  beforeEach(() => {
    window.localStorage.clear();
    world = realGitWorld();
    vi.mocked(runTool).mockImplementation(world.run);
    uploaded = [];
    world.tools
      .on("gh auth status", succeeded("", "✓ Logged in to github.com account octocat (keyring)"))
      .on("gh", succeeded())
      .on("vercel whoami", succeeded("ana"))
      .on("vercel project inspect", succeeded('{"id":"prj_loja","name":"loja"}'))
      .on("vercel deploy", (call) => {
        uploaded = listFiles(call.folder!);
        return succeeded(
          "https://loja-n3w-ana.vercel.app",
          "▲ Aliased         https://loja.vercel.app",
        );
      })
      .on("vercel inspect", succeeded('{"id":"dpl_n3w","url":"loja-n3w-ana.vercel.app"}'));
    world.write(".vercel/project.json", '{"projectId":"prj_loja","orgId":"team_ana"}\n');
    project = {
      ...PROJECT,
      localPath: world.folder,
      vercelProjectId: "prj_loja",
      publishedCommit: world.git(["rev-parse", "HEAD"]),
    };
    addProject(project);
  });

  afterEach(() => world.remove());

  it.each([
    [".env.local", [".env.local"]],
    [".vercel/project.json", [".vercel/project.json"]],
  ])(
    "a %s committed once leaves git in the next commit, stays on disk, and is never sent again",
    async (file, named) => {
      world.write(".env.local", "NEXT_PUBLIC_PROJECT_KEY=pk_1\n");
      world.git(["add", "--force", file]);
      world.commit("O assistente guardou tudo");
      world.git(["push", "--quiet", "origin", "main"]);
      // A new key written afterwards, as Claude Code asks the user to.
      world.write(".env.local", `NEXT_PUBLIC_PROJECT_KEY=pk_1\n${NEW_KEY}\n`);

      const outcome = await publishChanges(loadProjects()[0]!, () => {});
      expect(outcome).toMatchObject({
        kind: "published",
        notices: [secretsUntrackedNotice(named)],
      });
      const onGitHub = world.git(["ls-tree", "-r", "--name-only", "origin/main"]).split("\n");
      expect(onGitHub.filter((name) => /\.env|\.vercel/.test(name))).toEqual([]);
      expect(world.git(["log", "-p", "origin/main"])).not.toContain("sk_live_nova_chave");
      expect(uploaded.filter((name) => /\.env/.test(name))).toEqual([]);
      expect(world.read(".env.local")).toContain(NEW_KEY);
      expect(world.git(["status", "--porcelain"])).toBe("");
    },
  );

  it("nothing to say when no key file was ever committed", async () => {
    world.write("app/page.tsx", "bolo de cenoura\n");
    const outcome = await publishChanges(loadProjects()[0]!, () => {});
    expect(outcome).toMatchObject({ kind: "published", notices: [] });
  });
});
