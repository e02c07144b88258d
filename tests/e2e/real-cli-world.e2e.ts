// The real-CLI world on its own, without a window: Debian's gh 2.23 and git, run through the
// wrappers a world gets, against the simulated GitHub. What the app's own tests rely on
// (creation from the template, the late template, pushes reaching Vercel, the refusals the
// real gh prints, listing, deleting and the delete_repo permission) is shown here with the
// real tools first.
import { execFile } from "node:child_process";
import { existsSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import path from "node:path";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { makeWorld, type World } from "./harness/app";
import { repoRoot } from "./harness/paths";
import { startRealCliWorld, type RealCliWorld } from "./services/world";

const TEMPLATE = "orvessa/velarto-template";
const TEMPLATE_FILES = path.join(repoRoot, "tests/e2e/fixtures/template");

interface Result {
  code: number;
  stdout: string;
  stderr: string;
}

let services: RealCliWorld;
let world: World;
/** Set by a test that provokes unknown requests on purpose. */
let unknownExpected: boolean;

beforeEach(async () => {
  services = await startRealCliWorld({
    githubLogin: "octocat",
    template: { repository: TEMPLATE, folder: TEMPLATE_FILES },
  });
  world = makeWorld();
  services.install(world);
  unknownExpected = false;
});

afterEach(async () => {
  try {
    if (!unknownExpected) expect(services.unknownRequests()).toEqual([]);
  } finally {
    await services.stop();
    rmSync(world.root, { recursive: true, force: true });
  }
});

/** Runs a program of the world's bin folder as the host would: its HOME, its PATH only. */
function run(program: string, args: string[], cwd = world.documents): Promise<Result> {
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
  return new Promise((resolve) => {
    execFile(path.join(world.bin, program), args, { cwd, env }, (error, stdout, stderr) => {
      const code = error ? (typeof error.code === "number" ? error.code : -1) : 0;
      resolve({ code, stdout, stderr });
    });
  });
}

async function git(cwd: string, ...args: string[]): Promise<string> {
  const result = await run("git", args, cwd);
  if (result.code !== 0) throw new Error(`git ${args.join(" ")}: ${result.stderr}`);
  return result.stdout.trim();
}

/** Runs a program while `during` acts (the user on GitHub's pages, say). */
async function runWhile(program: string, args: string[], during: () => Promise<void>) {
  const running = run(program, args);
  await during();
  return running;
}

function createFromTemplate(name: string): Promise<Result> {
  return run("gh", ["repo", "create", name, "--template", TEMPLATE, "--private", "--clone"]);
}

/** The files of a folder, recursively, as sorted relative paths (git's own folder left out). */
function filesIn(folder: string): string[] {
  return readdirSync(folder, { recursive: true, withFileTypes: true })
    .filter((entry) => entry.isFile())
    .map((entry) => path.relative(folder, path.join(entry.parentPath, entry.name)))
    .filter((file) => !file.startsWith(".git/"))
    .sort();
}

describe("the real gh against the simulated GitHub", () => {
  it.each([
    {
      revoked: false,
      code: 0,
      lines: [
        "  ✓ Logged in to github.com as octocat (",
        "  ✓ Token scopes: gist, read:org, repo, workflow",
      ],
    },
    {
      revoked: true,
      code: 1,
      lines: ["  X github.com: authentication failed", "is no longer valid."],
    },
  ])("gh auth status with the token revoked: $revoked", async ({ revoked, code, lines }) => {
    services.github.tokenRevoked = revoked;
    const status = await run("gh", ["auth", "status"]);
    expect(status.code).toBe(code);
    for (const line of lines) expect(status.stderr).toContain(line);
  });

  it("the Vercel CLI finds its stored login and reaches the simulated Vercel", async () => {
    const whoami = await run("vercel", ["whoami"]);
    expect(whoami).toMatchObject({ code: 0, stdout: "ana-velarto\n" });
    expect(whoami.stderr).toContain("Vercel CLI 60.1.3");
  });

  it("gh api user answers the user's JSON as sent", async () => {
    const user = await run("gh", ["api", "--hostname", "github.com", "user"]);
    expect(user.code).toBe(0);
    expect(user.stdout.endsWith("}")).toBe(true);
    expect(JSON.parse(user.stdout)).toMatchObject({ login: "octocat", type: "User" });
  });

  it("gh repo create --template --clone gives a clone on main tracking origin/main with the template's files", async () => {
    const created = await createFromTemplate("my-shop");
    expect(created).toMatchObject({ code: 0, stdout: "https://github.com/octocat/my-shop\n" });
    expect(created.stderr).toContain("From https://github.com/octocat/my-shop\n");
    expect(created.stderr).toContain(" * [new branch]      main       -> origin/main\n");

    const clone = path.join(world.documents, "my-shop");
    expect(await git(clone, "rev-parse", "--abbrev-ref", "HEAD")).toBe("main");
    expect(await git(clone, "rev-parse", "--abbrev-ref", "main@{upstream}")).toBe("origin/main");
    expect(await git(clone, "log", "--format=%s")).toBe("Initial commit");
    expect(filesIn(clone)).toEqual(filesIn(TEMPLATE_FILES));
    expect(services.github.created).toEqual([
      { repository: "octocat/my-shop", visibility: "PRIVATE", template: TEMPLATE },
    ]);

    const view = await run("gh", ["repo", "view", "my-shop", "--json", "name"], clone);
    expect(view).toMatchObject({ code: 0, stdout: '{"name":"my-shop"}\n' });
  });

  it("a template filled late makes gh fail at the fetch, and a later pull gets the files", async () => {
    services.github.fillDelaySeconds = 3600;
    const created = await createFromTemplate("late-app");
    expect(created.code).toBe(1);
    expect(created.stdout).toBe("https://github.com/octocat/late-app\n");
    expect(created.stderr).toBe(
      "fatal: couldn't find remote ref refs/heads/main\nfailed to run git: exit status 128\n",
    );
    const folder = path.join(world.documents, "late-app");
    expect(await git(folder, "remote", "get-url", "origin")).toBe(
      "https://github.com/octocat/late-app.git",
    );
    expect(filesIn(folder)).toEqual([]);

    await services.github.fillPending();
    // gh sets itself up as git's credential helper, as the app has it do after logging in.
    expect(await run("gh", ["auth", "setup-git"])).toMatchObject({ code: 0, stderr: "" });
    await git(folder, "pull", "origin", "main");
    expect(filesIn(folder)).toEqual(filesIn(TEMPLATE_FILES));
  });

  it("a commit pushed with git reaches the bare repository and is told to Vercel", async () => {
    const gitPush = vi.spyOn(services.vercel, "gitPush");
    expect((await createFromTemplate("pushed-app")).code).toBe(0);
    expect((await run("gh", ["auth", "setup-git"])).code).toBe(0);
    const clone = path.join(world.documents, "pushed-app");
    writeFileSync(path.join(clone, "notes.md"), "A line.\n");
    await git(clone, "add", "notes.md");
    await git(
      clone,
      "-c",
      "user.name=Ana",
      "-c",
      "user.email=ana@example.com",
      "commit",
      "-m",
      "Add notes",
    );
    const sha = await git(clone, "rev-parse", "HEAD");

    await git(clone, "push");

    const push = { repository: "octocat/pushed-app", branch: "main", sha, message: "Add notes" };
    expect(services.github.pushes).toEqual([push]);
    expect(gitPush).toHaveBeenCalledExactlyOnceWith(push);
    expect(await services.github.commits("octocat/pushed-app")).toEqual([
      "Add notes",
      "Initial commit",
    ]);
  });

  it.each([
    {
      what: "gh repo clone of a missing repository",
      args: ["repo", "clone", "no-such-app"],
      stderr:
        "GraphQL: Could not resolve to a Repository with the name 'octocat/no-such-app'. (repository)\n",
    },
    {
      what: "gh repo create with a name already taken",
      args: ["repo", "create", "taken", "--template", TEMPLATE, "--private", "--clone"],
      stderr: "GraphQL: Name already exists on this account (cloneTemplateRepository)\n",
    },
  ])("$what fails as the real gh prints it", async ({ args, stderr }) => {
    await services.github.seedRepository("taken");
    const result = await run("gh", args);
    expect(result).toMatchObject({ code: 1, stdout: "", stderr });
    expect(existsSync(path.join(world.documents, args[2]!))).toBe(false);
  });

  it("requests nobody simulates are listed: an unknown API call and a host no service knows", async () => {
    unknownExpected = true;
    const issues = await run("gh", ["api", "repos/octocat/anything/issues"]);
    expect(issues.code).toBe(1);
    const elsewhere = await run("git", ["ls-remote", "https://gitlab.com/someone/thing.git"]);
    expect(elsewhere.code).not.toBe(0);
    expect(services.unknownRequests().sort()).toEqual([
      "CONNECT gitlab.com:443",
      "GET api.github.com/repos/octocat/anything/issues",
    ]);
  });

  it("gh repo clone copies a repository, and a fetch git compresses is served", async () => {
    expect((await createFromTemplate("busy-app")).code).toBe(0);
    expect((await run("gh", ["auth", "setup-git"])).code).toBe(0);
    const first = path.join(world.documents, "busy-app");
    const second = path.join(world.documents, "second");
    const cloned = await run("gh", ["repo", "clone", "busy-app", second]);
    expect(cloned).toMatchObject({ code: 0, stderr: `Cloning into '${second}'...\n` });
    expect(filesIn(second)).toEqual(filesIn(TEMPLATE_FILES));

    // Thirty new commits on thirty branches: the fetch then asks for more than 1 KiB of
    // wants, which git sends gzip-compressed.
    const identity = ["-c", "user.name=Ana", "-c", "user.email=ana@example.com"];
    const refspecs: string[] = [];
    for (let i = 0; i < 30; i++) {
      const sha = await git(
        first,
        ...identity,
        "commit-tree",
        "HEAD^{tree}",
        "-p",
        "HEAD",
        "-m",
        `Feature ${i}`,
      );
      refspecs.push(`${sha}:refs/heads/feature-${i}`);
    }
    await git(first, "push", "origin", ...refspecs);
    expect(services.github.pushes.map((push) => `${push.branch} ${push.message}`).sort()).toEqual(
      Array.from({ length: 30 }, (_, i) => `feature-${i} Feature ${i}`).sort(),
    );

    await git(second, "fetch");
    const fetched = await git(
      second,
      "for-each-ref",
      "--format=%(refname:short)",
      "refs/remotes/origin/feature-*",
    );
    expect(fetched.split("\n")).toHaveLength(30);
  });
});

describe("the app's repositories: listing, deleting and the permission it needs", () => {
  const storedToken = () =>
    /oauth_token: (\S+)/.exec(
      readFileSync(path.join(world.home, ".config/gh/hosts.yml"), "utf8"),
    )?.[1];

  it("gh repo list names the template each repository was made from, the user's own only", async () => {
    expect((await createFromTemplate("new-shop")).code).toBe(0);
    await services.github.seedRepository("old-shop", { fromTemplate: true });
    await services.github.seedRepository("notes", { folder: TEMPLATE_FILES });

    const listed = await run("gh", [
      "repo",
      "list",
      "--json",
      "nameWithOwner,templateRepository",
      "--limit",
      "1000",
    ]);

    expect(listed.code).toBe(0);
    const made = (
      JSON.parse(listed.stdout) as {
        nameWithOwner: string;
        templateRepository: null | { name: string; owner: { login: string } };
      }[]
    )
      .map(({ nameWithOwner, templateRepository: t }) => [
        nameWithOwner,
        t && `${t.owner.login}/${t.name}`,
      ])
      .sort();
    expect(made).toEqual([
      ["octocat/new-shop", TEMPLATE],
      ["octocat/notes", null],
      ["octocat/old-shop", TEMPLATE],
    ]);
    // The seeded app holds the template's files, as one made from it on GitHub does.
    expect(await services.github.files("octocat/old-shop")).toEqual(
      await services.github.files(TEMPLATE),
    );
  });

  it("gh repo delete is refused without delete_repo; gh auth refresh adds it through the device page; then the repository goes", async () => {
    await services.github.seedRepository("old-shop", { fromTemplate: true });
    const refused = await run("gh", ["repo", "delete", "octocat/old-shop", "--yes"]);
    expect(refused).toMatchObject({
      code: 1,
      stderr:
        "HTTP 403: Must have admin rights to Repository. (https://api.github.com/repos/octocat/old-shop)\n" +
        'This API operation needs the "delete_repo" scope. To request it, run:  gh auth refresh -h github.com -s delete_repo\n',
    });
    const before = storedToken();

    let code = "";
    const refreshed = await runWhile(
      "gh",
      ["auth", "refresh", "--hostname", "github.com", "--scopes", "delete_repo"],
      async () => {
        const request = await services.github.deviceRequested();
        code = request.userCode;
        // gh keeps the scopes the login had and adds the one asked.
        expect(request.scopes).toEqual(["delete_repo", "gist", "read:org", "repo", "workflow"]);
        services.github.approveDevice(code);
      },
    );

    expect(refreshed).toEqual({
      code: 0,
      stdout: "",
      stderr: `\n! First copy your one-time code: ${code}\nOpen this URL to continue in your web browser: https://github.com/login/device\n✓ Authentication complete.\n`,
    });
    expect(storedToken()).not.toBe(before);
    expect(services.github.scopesOf(storedToken()!)).toContain("delete_repo");
    const status = await run("gh", ["auth", "status"]);
    expect(status.stderr).toContain(
      "  ✓ Token scopes: delete_repo, gist, read:org, repo, workflow\n",
    );

    expect(await run("gh", ["repo", "delete", "octocat/old-shop", "--yes"])).toEqual({
      code: 0,
      stdout: "",
      stderr: "",
    });
    expect(services.github.deleted).toEqual(["octocat/old-shop"]);
    expect(services.github.hasRepository("octocat/old-shop")).toBe(false);
    const again = await run("gh", ["repo", "delete", "octocat/old-shop", "--yes"]);
    expect(again).toMatchObject({
      code: 1,
      stderr: "HTTP 404: Not Found (https://api.github.com/repos/octocat/old-shop)\n",
    });
  });

  it("a refusal on the device page fails the refresh and keeps the login as it was", async () => {
    const before = storedToken();
    const denied = await runWhile(
      "gh",
      ["auth", "refresh", "--hostname", "github.com", "--scopes", "delete_repo"],
      async () => services.github.denyDevice((await services.github.deviceRequested()).userCode),
    );
    expect(denied.code).toBe(1);
    expect(denied.stderr).toMatch(/\nThe authorization request was denied\. \(access_denied\)\n$/);
    expect(storedToken()).toBe(before);
  });

  it("a failure asked for answers the next matching request only", async () => {
    services.github.scopes = "delete_repo, gist, read:org, repo, workflow";
    await services.github.seedRepository("old-shop", { fromTemplate: true });
    services.github.failNext("DELETE /repos/octocat/old-shop");
    const failed = await run("gh", ["repo", "delete", "octocat/old-shop", "--yes"]);
    expect(failed).toMatchObject({
      code: 1,
      stderr: "HTTP 502: Server Error (https://api.github.com/repos/octocat/old-shop)\n",
    });
    expect(services.github.hasRepository("octocat/old-shop")).toBe(true);
    expect((await run("gh", ["repo", "delete", "octocat/old-shop", "--yes"])).code).toBe(0);
  });
});
