// The real Vercel CLI 60.1.3 against the simulated Vercel, without a window: every command the
// app runs (publishing, versions, removing a project, bringing its address and variables back),
// in a clone made by the real gh, with the login stored where 60.1.3 keeps it. What it prints
// here is what the app's parsers meet; what it asked for is what the simulated Vercel answers.
// Accounts in more than one team: real-vercel-teams.e2e.ts.
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { makeWorld, type World } from "./harness/app";
import {
  runTool,
  startRealCliWorld,
  type RealCliWorld,
  type ToolResult as Result,
} from "./services/world";

const USER = "ana-velarto";
const TEAM = "ana-velartos-projects";
const GITHUB = "octocat";
const TEMPLATE = "orvessa/velarto-template";
const BANNER = "Vercel CLI 60.1.3 (Node.js 20.20.2)\n";
/** An ISO time and two spaces: how the CLI prefixes a failed build's log when it prints it again. */
const STAMP = String.raw`\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z  `;
const deploymentUrl = (name: string) =>
  new RegExp(String.raw`^https://${name}-[a-z0-9]{9}-${TEAM}\.vercel\.app$`);

let services: RealCliWorld;
let world: World;

beforeEach(async () => {
  services = await startRealCliWorld({ githubLogin: GITHUB, vercelUser: USER });
  world = makeWorld();
  services.install(world);
});

afterEach(async () => {
  try {
    expect(services.unknownRequests()).toEqual([]);
  } finally {
    await services.stop();
  }
});

/** A program of the world's bin folder, run as the host runs it (see runTool). */
const run = (
  program: string,
  args: string[],
  cwd = world.documents,
  input = "",
  answer?: (piece: string) => string | undefined,
): Promise<Result> => runTool(world, program, args, { cwd, input, answer });

const vercel = (cwd: string, ...args: string[]) => run("vercel", args, cwd);

/** A repository made from the template by the real gh, cloned into Documents/NAME. */
async function clone(name: string): Promise<string> {
  const created = await run("gh", [
    "repo",
    "create",
    name,
    "--template",
    TEMPLATE,
    "--private",
    "--clone",
  ]);
  expect(created.code).toBe(0);
  // As the app has it after logging in: git pushes with gh's login.
  expect((await run("gh", ["auth", "setup-git"])).code).toBe(0);
  return path.join(world.documents, name);
}

async function linked(name: string): Promise<string> {
  const folder = await clone(name);
  expect((await vercel(folder, "link", "--yes", "--project", name)).code).toBe(0);
  return folder;
}

async function commitAndPush(folder: string, message: string): Promise<string> {
  writeFileSync(path.join(folder, `${message.replace(/\W+/g, "-")}.md`), `${message}\n`);
  const git = async (...args: string[]) => {
    const result = await run("git", args, folder);
    expect(result.code, result.stderr).toBe(0);
    return result.stdout.trim();
  };
  await git("add", "-A");
  await git("-c", "user.name=Ana", "-c", "user.email=ana@example.com", "commit", "-m", message);
  await git("push");
  return git("rev-parse", "HEAD");
}

/** The requests the simulated Vercel answered while `action` ran, without their query. */
async function requestsDuring(action: () => Promise<unknown>): Promise<string[]> {
  const start = services.vercel.requests.length;
  await action();
  return services.vercel.requests.slice(start).map((line) => line.replace(/\?.*$/, ""));
}

/** The lines of `text` that hold each of `lines`, in that order. */
function expectInOrder(text: string, lines: string[]): void {
  let from = 0;
  for (const line of lines) {
    const at = text.indexOf(line, from);
    expect(at, `"${line}" after offset ${from} in:\n${text}`).toBeGreaterThanOrEqual(0);
    from = at + line.length;
  }
}

describe("the account", () => {
  it("whoami prints the user name alone on stdout and only the banner on stderr", async () => {
    expect(await vercel(world.documents, "whoami")).toEqual({
      code: 0,
      stdout: `${USER}\n`,
      stderr: BANNER,
    });
  });

  it("a revoked token fails every command with the API's own words", async () => {
    const folder = await linked("revoked-site");
    services.vercel.tokenRevoked = true;
    const [whoami, deploy] = await Promise.all([
      vercel(world.documents, "whoami"),
      vercel(folder, "deploy", "--prod", "--yes"),
    ]);
    const invalid =
      "Error: The specified token is not valid. Use `vercel login` to generate a new token.\n";
    expect(whoami).toEqual({ code: 1, stdout: "", stderr: `${BANNER}${invalid}` });
    expect(deploy).toEqual({
      code: 1,
      stdout: "",
      stderr: `${BANNER}Deploying revoked-site\n${invalid}Contact Support: https://vercel.link/help\n`,
    });
    expect(services.vercel.deploymentsOf("revoked-site")).toEqual([]);
  });
});

describe("linking a clone", () => {
  it("creates the project, connects its repository and downloads the OIDC token; a second link links it", async () => {
    const folder = await clone("my-shop");
    writeFileSync(path.join(folder, ".env.local"), "MY_OWN=kept\n");

    const first = await vercel(folder, "link", "--yes", "--project", "my-shop");

    expect(first.code).toBe(0);
    expect(first.stdout).toBe("");
    expectInOrder(first.stderr, [
      BANNER,
      "  Directory       ~/Documents/my-shop\n",
      `✓ Created         ${TEAM}/my-shop\n`,
      `> Connecting GitHub repository: https://github.com/${GITHUB}/my-shop\n`,
      "> Connected\n",
      `> Downloading a fresh \`VERCEL_OIDC_TOKEN\` for ${TEAM}/my-shop\n`,
      "✓ Updated         .env.local file and added it to .gitignore\n",
    ]);
    const project = services.vercel.project("my-shop");
    expect(project?.git).toMatchObject({ type: "github", repository: `${GITHUB}/my-shop` });
    expect(JSON.parse(readFileSync(path.join(folder, ".vercel/project.json"), "utf8"))).toEqual({
      projectId: project?.id,
      orgId: services.vercel.team.id,
      projectName: "my-shop",
    });
    const envLocal = readFileSync(path.join(folder, ".env.local"), "utf8");
    expect(envLocal).toContain("MY_OWN=kept\n");
    expect(envLocal).toMatch(/^VERCEL_OIDC_TOKEN="eyJ[\w-]+\.eyJ[\w-]+\.[\w-]+"$/m);
    expect(readFileSync(path.join(folder, ".gitignore"), "utf8")).toMatch(/^\.vercel\n\.env\*\n$/m);

    const again = await vercel(folder, "link", "--yes", "--project", "my-shop");
    expect(again.code).toBe(0);
    expectInOrder(again.stderr, [
      `✓ Linked          ${TEAM}/my-shop\n`,
      "✓ Updated         .env.local file\n",
    ]);
    expect(again.stderr).not.toContain("Connecting");
    expect(services.vercel.projects).toHaveLength(1);
  });

  it.each([
    {
      what: "a repository the account's GitHub connection cannot reach",
      name: "unseen",
      refusal: null,
      printed:
        "Error: Failed to connect octocat/unseen to project. Make sure there aren't any typos and that you have access to the repository if it's private.\n",
    },
    {
      what: "an account without a GitHub login connection",
      name: "no-login",
      refusal: "login-connection-missing" as const,
      printed:
        "Error: Failed to link octocat/no-login. You need to add a Login Connection to your GitHub account first. (400)\n" +
        "Visit https://vercel.com/docs/accounts/create-an-account#login-methods-and-connections for more information.\n",
    },
  ])(
    "a refused connection ($what) is printed, and the link still succeeds",
    async ({ name, refusal, printed }) => {
      let folder: string;
      if (refusal) {
        services.vercel.gitConnectionRefusal = refusal;
        folder = await clone(name);
      } else {
        // A folder whose origin names a repository the simulated GitHub does not hold.
        folder = path.join(world.documents, name);
        mkdirSync(folder);
        writeFileSync(
          path.join(folder, "package.json"),
          '{ "name": "unseen", "version": "0.1.0" }\n',
        );
        expect((await run("git", ["init", "-q", "-b", "main"], folder)).code).toBe(0);
        const origin = `https://github.com/${GITHUB}/${name}.git`;
        expect((await run("git", ["remote", "add", "origin", origin], folder)).code).toBe(0);
      }

      const result = await vercel(folder, "link", "--yes", "--project", name);

      expect(result.code).toBe(0);
      expectInOrder(result.stderr, [
        `✓ Created         ${TEAM}/${name}\n`,
        `> Connecting GitHub repository: https://github.com/${GITHUB}/${name}\n${printed}`,
        "✓ Created         .env.local file and added it to .gitignore\n",
      ]);
      expect(services.vercel.project(name)?.git).toBeNull();
    },
  );

  it("git disconnect and git connect change the project's connection", async () => {
    const folder = await linked("switch-site");

    const disconnected = await vercel(folder, "git", "disconnect", "--yes");
    expect(disconnected).toEqual({
      code: 0,
      stdout: "",
      stderr:
        `${BANNER}Retrieving project…\n` +
        "Your Vercel project will no longer create deployments when you push to this repository.\n" +
        `> Disconnected ${GITHUB}/switch-site.\n`,
    });
    expect(services.vercel.project("switch-site")?.git).toBeNull();

    const connected = await vercel(folder, "git", "connect", "--yes");
    expect(connected).toEqual({
      code: 0,
      stdout: "",
      stderr:
        `${BANNER}Retrieving project…\n` +
        `> Connecting GitHub repository: https://github.com/${GITHUB}/switch-site\n> Connected\n`,
    });
    expect(services.vercel.project("switch-site")?.git?.repository).toBe(`${GITHUB}/switch-site`);
  });
});

describe("environment variables", () => {
  it("env add stores the value read from stdin, and a second add overrides it", async () => {
    const folder = await linked("env-site");
    const add = (name: string, value: string) =>
      run(
        "vercel",
        ["env", "add", name, "production", "--force", "--no-sensitive", "--yes"],
        folder,
        value,
      );
    const printed = (name: string, warning: string) =>
      `${BANNER}Retrieving project…\n${warning}> Removed trailing newline from stdin input\nSaving…\n\n` +
      `✓ Overrode        ${name}\n  Project         ${TEAM}/env-site\n` +
      "  Environments    Production\n  Type            Config\n";
    const publicWarning = "! `NEXT_PUBLIC_` exposes this value to anyone visiting your site\n";

    const [greeting, api] = await Promise.all([
      add("NEXT_PUBLIC_GREETING", "Hello, world\n"),
      add("API_URL", "https://api.example.com\n"),
    ]);
    expect(greeting).toEqual({
      code: 0,
      stdout: "",
      stderr: printed("NEXT_PUBLIC_GREETING", publicWarning),
    });
    expect(api).toEqual({ code: 0, stdout: "", stderr: printed("API_URL", "") });

    expect(await add("API_URL", "https://api2.example.com\n")).toEqual(api);
    const stored = new Map(
      services.vercel
        .project("env-site")
        ?.env.map(({ key, value, type, target }) => [key, { value, type, target }]),
    );
    expect(stored).toEqual(
      new Map([
        [
          "NEXT_PUBLIC_GREETING",
          { value: "Hello, world", type: "encrypted", target: ["production"] },
        ],
        [
          "API_URL",
          { value: "https://api2.example.com", type: "encrypted", target: ["production"] },
        ],
      ]),
    );
  });
});

describe("deploying from the CLI", () => {
  it("deploy --prod uploads the missing files, relays the build and takes NAME.vercel.app; a later one with --meta takes it over", async () => {
    const folder = await linked("shop");

    let first: Result | undefined;
    const requests = await requestsDuring(async () => {
      first = await vercel(folder, "deploy", "--prod", "--yes");
    });

    expect(first?.code).toBe(0);
    expect(first?.stdout).toMatch(deploymentUrl("shop"));
    const url = first?.stdout ?? "";
    const [deployment] = services.vercel.deploymentsOf("shop");
    expect(deployment).toMatchObject({
      url: url.replace("https://", ""),
      target: "production",
      source: "cli",
      state: "READY",
    });
    expectInOrder(first?.stderr ?? "", [
      `${BANNER}Deploying shop\n`,
      `  Inspect         https://vercel.com/${TEAM}/shop/${deployment?.id.replace("dpl_", "")}\n`,
      `  Production      ${url}\n`,
      "Queued…\n",
      "Running build in Washington, D.C., USA (East) – iad1\n",
      "Installing dependencies...\n",
      'Running "npm run build"\n',
      "> velarto-template@0.1.0 build\n",
      "> next build\n",
      "Build Completed in /vercel/output [31s]\n",
      "Deploying outputs...\n",
      "Deployment completed\n",
      `  Production      ${url}\n`,
      "Completing…\n",
      "▲ Aliased         https://shop.vercel.app\n\n✓ Ready in ",
      `Next steps:\n- Check the deployment response:\n  vercel curl ${url}\n`,
    ]);
    // The files go up only after the API has named them missing, then the same request again.
    const uploads = Array<string>(deployment?.files.size ?? 0).fill("POST api.vercel.com/v2/files");
    expect(requests.filter((line) => /\/v13\/deployments$|\/v2\/files$/.test(line))).toEqual([
      "POST api.vercel.com/v13/deployments",
      ...uploads,
      "POST api.vercel.com/v13/deployments",
    ]);
    expect(uploads.length).toBeGreaterThan(0);
    expect(services.vercel.servedBy("shop.vercel.app")?.id).toBe(deployment?.id);

    const second = await vercel(folder, "deploy", "--prod", "--yes", "--meta", "velartoVersion=2");

    expect(second.code).toBe(0);
    expect(second.stderr).toContain("▲ Aliased         https://shop.vercel.app\n");
    const latest = services.vercel.deploymentsOf("shop")[1];
    expect(`https://${latest?.url}`).toBe(second.stdout);
    expect(latest?.meta).toMatchObject({ velartoVersion: "2", githubCommitRef: "main" });
    expect(services.vercel.servedBy("shop.vercel.app")?.id).toBe(latest?.id);
    expect(services.vercel.servedBy(`shop-${TEAM}.vercel.app`)?.id).toBe(latest?.id);
  });

  it("a failing build prints its log live and again with times, ends with the npm error and exit 1", async () => {
    const folder = await linked("broken");
    const printed = ["TypeError: fetch failed", "    at async Page (app/page.tsx:4:3)"];
    services.vercel.failingProjects.set("broken", printed);

    const result = await vercel(folder, "deploy", "--prod", "--yes");

    expect(result.code).toBe(1);
    expect(result.stdout).toMatch(deploymentUrl("broken"));
    const error = 'Error: Command "npm run build" exited with 1';
    const again = result.stderr.search(new RegExp(STAMP));
    expectInOrder(result.stderr.slice(0, again), [
      "> next build\n",
      "TypeError: fetch failed\n",
      "at async Page (app/page.tsx:4:3)\n",
      `${error}\n`,
    ]);
    const times = (lines: string[]) => lines.map((line) => `${STAMP}${line}\n`).join("");
    expect(result.stderr.slice(again)).toMatch(
      new RegExp(
        `^${times(["Running build in Washington, D\\.C\\., USA \\(East\\) – iad1"])}(${STAMP}.*\n)*` +
          `${times(["TypeError: fetch failed", "at async Page \\(app/page\\.tsx:4:3\\)", error])}$`,
      ),
    );
    const failed = expect.objectContaining({
      state: "ERROR",
      errorMessage: 'Command "npm run build" exited with 1',
    });
    expect(services.vercel.deploymentsOf("broken")).toEqual([failed]);
    expect(services.vercel.servedBy("broken.vercel.app")).toBeUndefined();

    // Every build of that project fails, not only the next one.
    services.vercel.gitPush({
      repository: `${GITHUB}/broken`,
      branch: "main",
      sha: "1".repeat(40),
      message: "Try again",
    });
    await services.vercel.settled();
    expect(services.vercel.deploymentsOf("broken")).toEqual([failed, failed]);
  });

  it("when NAME.vercel.app belongs to someone else the production domain is NAME-xxxx.vercel.app", async () => {
    services.vercel.takenDomains.add("taken.vercel.app");
    const folder = await linked("taken");

    const result = await vercel(folder, "deploy", "--prod", "--yes");

    expect(result.code).toBe(0);
    const aliased = /^▲ Aliased {9}https:\/\/(taken-[a-z0-9]{4}\.vercel\.app)$/m.exec(
      result.stderr,
    );
    expect(aliased, result.stderr).not.toBeNull();
    expect(services.vercel.project("taken")?.productionDomain).toBe(aliased?.[1]);
    expect(services.vercel.servedBy("taken.vercel.app")).toBeUndefined();
  });
});

describe("deploying from Git", () => {
  it("a push to the connected repository's main makes one production deployment; none once disconnected", async () => {
    const folder = await linked("pushed");

    const sha = await commitAndPush(folder, "Add notes");
    await services.vercel.settled();

    const deployments = services.vercel.deploymentsOf("pushed");
    expect(deployments).toEqual([
      expect.objectContaining({
        source: "git",
        target: "production",
        state: "READY",
        meta: expect.objectContaining({
          githubCommitSha: sha,
          githubCommitMessage: "Add notes",
          githubCommitRef: "main",
        }),
      }),
    ]);
    expect(services.vercel.servedBy("pushed.vercel.app")?.id).toBe(deployments[0]?.id);
    expect(deployments[0]?.alias).toContain(`pushed-git-main-${TEAM}.vercel.app`);
    expect(deployments[0]?.events.map((event) => event.text)).toContain(
      `Cloning github.com/${GITHUB}/pushed (Branch: main, Commit: ${sha.slice(0, 7)})`,
    );

    expect((await vercel(folder, "git", "disconnect", "--yes")).code).toBe(0);
    await commitAndPush(folder, "More notes");
    expect(services.vercel.deploymentsOf("pushed")).toHaveLength(1);
  });
});

describe("versions", () => {
  /** A push of version `index` to the linked project's main, built to the end. */
  async function pushVersion(name: string, index: number, outcome: "ok" | "broken" = "ok") {
    if (outcome === "broken") services.vercel.failNextBuild(["Build error occurred"], name);
    services.vercel.gitPush({
      repository: `${GITHUB}/${name}`,
      branch: "main",
      sha: `${index}`.repeat(40),
      message: `Version ${index}`,
    });
    await services.vercel.settled();
    return services.vercel.deploymentsOf(name).at(-1);
  }

  /** A linked project with one production deployment per outcome, oldest first. */
  async function versions(name: string, outcomes: ("ok" | "broken")[]) {
    services.vercel.buildMilliseconds = 200;
    const folder = await linked(name);
    const made = [];
    for (const [index, outcome] of outcomes.entries())
      made.push(await pushVersion(name, index + 1, outcome));
    return { folder, made };
  }

  it("ls --prod --json lists the newest first and inspect --json describes one, exit 1 for a failed one", async () => {
    const {
      folder,
      made: [, v2, broken],
    } = await versions("listed", ["ok", "ok", "broken"]);

    const [ls, inspectReady, inspectFailed] = await Promise.all([
      vercel(folder, "ls", "listed", "--prod", "--json", "--limit", "2"),
      vercel(folder, "inspect", `https://${v2?.url}`, "--json"),
      vercel(folder, "inspect", broken?.url ?? "", "--json"),
    ]);

    expect(ls).toMatchObject({ code: 0, stderr: "" });
    expect(JSON.parse(ls.stdout)).toEqual({
      contextName: TEAM,
      deployments: [
        expect.objectContaining({ id: broken?.id, state: "ERROR", target: "production" }),
        expect.objectContaining({
          id: v2?.id,
          url: v2?.url,
          state: "READY",
          target: "production",
          createdAt: v2?.createdAt,
          meta: expect.objectContaining({ githubCommitMessage: "Version 2" }),
        }),
      ],
      pagination: expect.objectContaining({ count: 2 }),
    });
    expect(inspectReady).toMatchObject({
      code: 0,
      stderr: `Fetching deployment "${v2?.url}" in ${TEAM}\n`,
    });
    expect(JSON.parse(inspectReady.stdout)).toEqual({
      id: v2?.id,
      name: "listed",
      url: v2?.url,
      target: "production",
      readyState: "READY",
      createdAt: v2?.createdAt,
      aliases: [
        "listed.vercel.app",
        `listed-${TEAM}.vercel.app`,
        `listed-git-main-${TEAM}.vercel.app`,
      ],
      contextName: TEAM,
    });
    expect(inspectFailed.code).toBe(1);
    expect(JSON.parse(inspectFailed.stdout)).toMatchObject({ id: broken?.id, readyState: "ERROR" });
  });

  it("rollback goes only to the previous production deployment and holds the domains until a promote", async () => {
    const {
      folder,
      made: [v1, v2, v3],
    } = await versions("rolled", ["ok", "ok", "ok"]);
    const served = () => services.vercel.servedBy("rolled.vercel.app")?.id;
    expect(served()).toBe(v3?.id);

    const tooOld = await vercel(folder, "rollback", v1?.url ?? "", "--yes");
    expect(tooOld.code).toBe(1);
    expect(tooOld.stderr).toContain(
      "Error: Hobby teams can only roll back to the previous production deployment.",
    );
    expect(served()).toBe(v3?.id);

    const rolled = await vercel(folder, "rollback", v2?.id ?? "", "--yes");
    expect(rolled.code).toBe(0);
    expect(rolled.stderr).toMatch(
      new RegExp(
        `\n> Success! rolled was rolled back to ${v2?.url} \\(${v2?.id}\\) \\[\\d+m?s\\]\n$`,
      ),
    );
    expect(served()).toBe(v2?.id);

    // New production deployments are built but leave the domains where the rollback put them.
    const v4 = await pushVersion("rolled", 4);
    expect(v4?.state).toBe("READY");
    expect(served()).toBe(v2?.id);

    const promoted = await vercel(folder, "promote", `https://${v4?.url}`, "--yes");
    expect(promoted.code).toBe(0);
    expect(promoted.stderr).toContain(`> Success! rolled was promoted to ${v4?.url} (${v4?.id})`);
    expect(served()).toBe(v4?.id);
    const v5 = await pushVersion("rolled", 5);
    expect(served()).toBe(v5?.id);
  });
});

describe("removing a project and bringing one back", () => {
  const linkOf = (folder: string) =>
    JSON.parse(readFileSync(path.join(folder, ".vercel/project.json"), "utf8")) as {
      projectId: string;
      orgId: string;
    };
  /** `project rm` by id in the link's team, its "Are you sure?" answered on standard input. */
  const remove = (link: { projectId: string; orgId: string }) =>
    run(
      "vercel",
      ["project", "rm", link.projectId, "--scope", link.orgId],
      world.documents,
      "",
      (piece) => (/Are you sure\?/.test(piece) ? "y\n" : undefined),
    );

  it("project rm asks on standard input, then the project goes with its deployments and addresses; again, it is not there", async () => {
    const folder = await linked("old-site");
    expect((await vercel(folder, "deploy", "--prod", "--yes")).code).toBe(0);
    expect(services.vercel.servedBy("old-site.vercel.app")).toBeDefined();
    const link = linkOf(folder);

    const removed = await remove(link);

    expect(removed.code).toBe(0);
    expectInOrder(removed.stderr, [
      BANNER,
      `The project ${link.projectId} will be removed permanently.\n`,
      "It will also delete everything under the project including deployments.\n",
      "? Are you sure? (y/N)",
      `> Success! Project ${link.projectId} removed [`,
    ]);
    expect(services.vercel.removed).toEqual(["old-site"]);
    expect(services.vercel.project("old-site")).toBeUndefined();
    expect(services.vercel.deploymentsOf("old-site")).toEqual([]);
    expect(services.vercel.servedBy("old-site.vercel.app")).toBeUndefined();

    const again = await remove(link);
    expect(again.code).toBe(1);
    // The prompt's own redrawing (terminal sequences) comes just before.
    expect(again.stderr).toMatch(/Error: No such project exists\n$/);
    const inspected = await vercel(
      world.documents,
      "project",
      "inspect",
      link.projectId,
      "--json",
      "--scope",
      link.orgId,
    );
    expect(inspected).toEqual({
      code: 1,
      stdout: "",
      stderr: `Error: There is no project for "${link.projectId}"\n`,
    });
  });

  it("when every attempt at the removal fails, 60.1.3 still prints its success", async () => {
    const link = linkOf(await linked("stubborn"));
    // The CLI sends a request that got a 5xx four times in all.
    services.vercel.failNext(`DELETE /v2/projects/${link.projectId}`, 4);
    const removed = await remove(link);
    expect(removed.code).toBe(0);
    expect(removed.stderr).toContain(`> Success! Project ${link.projectId} removed [`);
    expect(services.vercel.project("stubborn")).toBeDefined();
    expect(services.vercel.requests.filter((line) => line.startsWith("DELETE "))).toHaveLength(4);
  });

  it("project ls --json gives each project's production address, -- for one never published", async () => {
    await services.vercel.seedProject("shop", {
      repository: `${GITHUB}/shop`,
      env: {},
      sha: "1".repeat(40),
    });
    services.vercel.seedUndeployedProject("draft");
    const listed = await vercel(world.documents, "project", "ls", "--json", "--limit", "100");
    expect(listed.code).toBe(0);
    expect(listed.stderr).toBe(`Fetching projects in ${TEAM}\n`);
    const read = JSON.parse(listed.stdout) as {
      projects: { name: string; latestProductionUrl: string }[];
      pagination: { next: number | null };
    };
    expect(
      read.projects.map(({ name, latestProductionUrl }) => [name, latestProductionUrl]),
    ).toEqual([
      ["draft", "--"],
      ["shop", "https://shop.vercel.app"],
    ]);
    expect(read.pagination.next).toBeNull();
  });

  it("env pull --environment production writes the decrypted values into the file named, over one it made before", async () => {
    const folder = await linked("env-back");
    for (const [name, value] of [
      ["NEXT_PUBLIC_API_URL", "https://api.velarto.app/api/v1\n"],
      ["NEXT_PUBLIC_PROJECT_KEY", 'pk_"9f3b"\n'],
    ])
      expect(
        (
          await run(
            "vercel",
            ["env", "add", name!, "production", "--force", "--no-sensitive", "--yes"],
            folder,
            value,
          )
        ).code,
      ).toBe(0);
    const file = path.join(folder, ".vercel/.env.production.local");
    const pull = () =>
      vercel(
        folder,
        "env",
        "pull",
        ".vercel/.env.production.local",
        "--environment",
        "production",
        "--yes",
      );

    const first = await pull();
    expect(first.code).toBe(0);
    expectInOrder(first.stderr, [
      `> Downloading \`production\` environment variables for ${TEAM}/env-back\n`,
      "✓ Created         .vercel/.env.production.local file\n",
    ]);
    expect(readFileSync(file, "utf8")).toBe(
      '# Created by Vercel CLI\nNEXT_PUBLIC_API_URL="https://api.velarto.app/api/v1"\nNEXT_PUBLIC_PROJECT_KEY="pk_"9f3b""\n',
    );
    // No OIDC token outside development, and .gitignore is left alone for this file.
    expect(readFileSync(path.join(folder, ".gitignore"), "utf8")).not.toContain(".vercel/.env");

    writeFileSync(file, "");
    const second = await pull();
    expect(second.code).toBe(0);
    expect(second.stderr).toContain("✓ Updated         .vercel/.env.production.local file\n");
    expect(readFileSync(file, "utf8")).toContain('NEXT_PUBLIC_PROJECT_KEY="pk_"9f3b""\n');
  });
});
