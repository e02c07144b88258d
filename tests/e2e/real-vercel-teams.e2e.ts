// The real Vercel CLI 60.1.3 against an account in more than one team: the user's own Hobby
// team (its defaultTeamId) and a client's Pro team the user is a member of, each able to hold a
// project of the same name. Which team each command acts in (the link's, the one --scope names,
// or the CLI's current team as `vercel switch` leaves it), and what it prints when it cannot
// choose or the user is no longer in the team.
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import path from "node:path";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { makeWorld, type World } from "./harness/app";
import type { VercelProject, VercelTeam } from "./services/vercel";
import {
  runTool,
  setVercelCurrentTeam,
  startRealCliWorld,
  type RealCliWorld,
  type ToolResult,
} from "./services/world";

const BANNER = "Vercel CLI 60.1.3 (Node.js 20.20.2)\n";
const OWN = "ana-velartos-projects";
const CLIENT = "cliente-acme";
const MULTIPLE_TEAMS =
  "Error: Multiple teams found. Teams are never auto-selected when the CLI runs without an interactive terminal. " +
  'Re-run this command with "--team <slug>", or run `vercel teams ls` to list your teams.\n';
const SCOPE_GONE =
  "Error: The specified scope does not exist\nLearn More: https://err.sh/vercel/scope-not-existent\n";

type Which = "own" | "client";

let services: RealCliWorld;
let world: World;
let client: VercelTeam;

beforeEach(async () => {
  services = await startRealCliWorld({ githubLogin: "octocat", vercelUser: "ana-velarto" });
  world = makeWorld();
  services.install(world);
  client = services.vercel.addTeam({ slug: CLIENT, name: "Cliente Acme", role: "MEMBER" });
});

afterEach(async () => {
  try {
    expect(services.unknownRequests()).toEqual([]);
  } finally {
    await services.stop();
    rmSync(world.root, { recursive: true, force: true });
  }
});

const team = (which: Which): VercelTeam => (which === "own" ? services.vercel.team : client);
const otherThan = (which: Which): VercelTeam => team(which === "own" ? "client" : "own");

const vercel = (cwd: string, args: string[], input = ""): Promise<ToolResult> =>
  runTool(world, "vercel", args, { cwd, input });

/** A folder holding a small site, linked to no project yet. */
function siteFolder(name: string): string {
  const folder = path.join(world.documents, name);
  mkdirSync(folder, { recursive: true });
  writeFileSync(path.join(folder, "package.json"), `{ "name": "${name}", "version": "0.1.0" }\n`);
  writeFileSync(path.join(folder, "index.html"), `<p>${name}</p>\n`);
  return folder;
}

/** What `vercel link` wrote into .vercel/project.json, or null when it wrote nothing. */
function linkOf(folder: string): Record<string, string> | null {
  const file = path.join(folder, ".vercel/project.json");
  return existsSync(file)
    ? (JSON.parse(readFileSync(file, "utf8")) as Record<string, string>)
    : null;
}

/** The claims of the OIDC token `vercel link` wrote into .env.local. */
function oidcClaims(folder: string): Record<string, unknown> {
  const envLocal = readFileSync(path.join(folder, ".env.local"), "utf8");
  const token = /^VERCEL_OIDC_TOKEN="([^"]+)"$/m.exec(envLocal)?.[1] ?? "";
  return JSON.parse(Buffer.from(token.split(".")[1] ?? "", "base64url").toString("utf8")) as Record<
    string,
    unknown
  >;
}

/** The teamId of every request the simulated Vercel got while `action` ran ("" for none). */
async function teamsAskedDuring<T>(action: () => Promise<T>): Promise<[T, Set<string>]> {
  const start = services.vercel.requests.length;
  const result = await action();
  const teams = services.vercel.requests
    .slice(start)
    .map((line) => new URL(`https://${line.split(" ")[1]}`).searchParams.get("teamId") ?? "");
  return [result, new Set(teams)];
}

/** A project called "loja" in both teams, each deployed once from its own repository. */
async function lojaInBothTeams(): Promise<Record<Which, VercelProject>> {
  services.vercel.buildMilliseconds = 200;
  // The user's own one first: it takes loja.vercel.app, the client's gets loja-xxxx.vercel.app.
  const own = await services.vercel.seedProject("loja", {
    repository: "octocat/loja",
    env: { NEXT_PUBLIC_OWNER: "ana" },
    sha: "1".repeat(40),
  });
  const theirs = await services.vercel.seedProject("loja", {
    repository: "octocat/loja-cliente",
    env: { NEXT_PUBLIC_OWNER: "cliente" },
    sha: "2".repeat(40),
    teamId: client.id,
  });
  return { own, client: theirs };
}

/** A folder linked by the real CLI to the "loja" of a team, named by its id. */
async function linkFolderTo(which: Which): Promise<string> {
  const folder = siteFolder(`loja-${which}`);
  const linked = await vercel(folder, [
    "link",
    "--yes",
    "--project",
    "loja",
    "--scope",
    team(which).id,
  ]);
  expect(linked.code, linked.stderr).toBe(0);
  return folder;
}

describe("linking when the user is in more than one team", () => {
  it.each([
    { what: "no scope", currentTeam: null, flags: [] },
    {
      what: "no scope while the CLI's current team is the client's",
      currentTeam: "client" as const,
      flags: [],
    },
    { what: "--non-interactive", currentTeam: null, flags: ["--non-interactive"] },
  ])(
    "link --yes --project NAME with $what refuses, links nothing and makes no project",
    async ({ currentTeam, flags }) => {
      if (currentTeam) setVercelCurrentTeam(world, team(currentTeam).id);
      const folder = siteFolder("loja");

      const result = await vercel(folder, ["link", "--yes", "--project", "loja", ...flags]);

      expect(result.code).toBe(1);
      if (flags.length === 0) {
        expect(result).toEqual({
          code: 1,
          stdout: "",
          stderr: `${BANNER}Loading teams…\n${MULTIPLE_TEAMS}`,
        });
      } else {
        // Only --non-interactive gets the machine-readable answer, on stdout.
        expect(result.stderr).toBe(`${BANNER}Loading teams…\n`);
        const answer = JSON.parse(result.stdout) as Record<string, unknown>;
        expect(answer).toMatchObject({
          status: "action_required",
          reason: "missing_scope",
          message:
            "Provide --team or --scope explicitly. No default is applied in non-interactive mode.",
          choices: [
            { id: services.vercel.team.id, name: OWN },
            { id: client.id, name: CLIENT },
          ],
        });
        expect(answer.next).toContainEqual(
          expect.objectContaining({
            command: `vercel link --yes --project loja --non-interactive --scope ${CLIENT}`,
          }),
        );
      }
      expect(linkOf(folder)).toBeNull();
      expect(services.vercel.projects).toEqual([]);
    },
  );

  it.each([
    { flag: "--scope", scope: "client" as const, by: "id", currentTeam: "own" as const },
    { flag: "--scope", scope: "own" as const, by: "id", currentTeam: "client" as const },
    { flag: "--scope", scope: "client" as const, by: "slug", currentTeam: null },
    // What the refusal without a scope suggests, though 60.1.3 calls it deprecated.
    { flag: "--team", scope: "client" as const, by: "slug", currentTeam: "own" as const },
  ])(
    "link with $flag of the $scope team by $by makes the project there, whatever the current team ($currentTeam), beside the other team's one of the same name",
    async ({ flag, scope, by, currentTeam }) => {
      const chosen = team(scope);
      const theirs = services.vercel.seedUndeployedProject("loja", otherThan(scope).id);
      if (currentTeam) setVercelCurrentTeam(world, team(currentTeam).id);
      const folder = siteFolder("loja");

      const [result, teamsAsked] = await teamsAskedDuring(() =>
        vercel(folder, [
          "link",
          "--yes",
          "--project",
          "loja",
          flag,
          by === "id" ? chosen.id : chosen.slug,
        ]),
      );

      expect(result.code, result.stderr).toBe(0);
      const deprecated =
        'WARNING! The "--team" option is deprecated. Please use "--scope" instead.\n';
      if (flag === "--team") expect(result.stderr).toContain(`${BANNER}${deprecated}`);
      else expect(result.stderr).not.toContain(deprecated);
      expect(result.stderr).toContain(`✓ Created         ${chosen.slug}/loja\n`);
      expect(result.stderr).toContain(
        `> Downloading a fresh \`VERCEL_OIDC_TOKEN\` for ${chosen.slug}/loja\n`,
      );
      const made = services.vercel.project("loja", chosen.id);
      expect(linkOf(folder)).toEqual({
        projectId: made?.id,
        orgId: chosen.id,
        projectName: "loja",
      });
      expect(oidcClaims(folder)).toMatchObject({
        owner: chosen.slug,
        owner_id: chosen.id,
        project_id: made?.id,
      });
      expect(services.vercel.projectsIn(otherThan(scope).id)).toEqual([theirs]);
      expect([...teamsAsked].filter((id) => id !== "")).toEqual([chosen.id]);
    },
  );

  it.each([
    { scope: "client" as const, linked: true },
    { scope: "own" as const, linked: false },
  ])(
    "link --project takes a project's id: with --scope $scope (linked: $linked)",
    async ({ scope, linked }) => {
      const theirs = services.vercel.seedUndeployedProject("loja", client.id);
      const folder = siteFolder("by-id");

      const result = await vercel(folder, [
        "link",
        "--yes",
        "--project",
        theirs.id,
        "--scope",
        team(scope).id,
      ]);

      if (linked) {
        expect(result.code, result.stderr).toBe(0);
        expect(result.stderr).toContain(`✓ Linked          ${CLIENT}/loja\n`);
        expect(linkOf(folder)).toEqual({
          projectId: theirs.id,
          orgId: client.id,
          projectName: "loja",
        });
      } else {
        // Not found in that team, 60.1.3 goes on to create a project named as the id, which the
        // API refuses: ids hold capitals.
        expect(result.code).toBe(1);
        expect(result.stderr).toMatch(
          /\nError: Project names can be up to 100 characters long and must be lowercase\..* \(400\)\n$/,
        );
        expect(linkOf(folder)).toBeNull();
      }
      expect(services.vercel.projects).toEqual([theirs]);
    },
  );
});

describe("commands that name a team with --scope", () => {
  it.each([
    {
      what: "loja in the user's own team",
      scope: "own" as const,
      ask: "loja",
      found: "own" as const,
    },
    {
      what: "loja in the client's team",
      scope: "client" as const,
      ask: "loja",
      found: "client" as const,
    },
    {
      what: "a name no project of the team has",
      scope: "client" as const,
      ask: "nada",
      found: null,
    },
    {
      what: "the id of the user's own loja, in the client's team",
      scope: "client" as const,
      ask: "own-id",
      found: null,
    },
  ])("project inspect --json: $what", async ({ scope, ask, found }) => {
    const lojas = {
      own: services.vercel.seedUndeployedProject("loja"),
      client: services.vercel.seedUndeployedProject("loja", client.id),
    };
    const name = ask === "own-id" ? lojas.own.id : ask;

    const result = await vercel(world.documents, [
      "project",
      "inspect",
      name,
      "--json",
      "--scope",
      team(scope).id,
    ]);

    if (found) {
      expect(result).toMatchObject({ code: 0, stderr: "" });
      expect(JSON.parse(result.stdout)).toMatchObject({
        id: lojas[found].id,
        name: "loja",
        owner: { name: team(found).name, slug: team(found).slug },
      });
    } else {
      expect(result).toEqual({
        code: 1,
        stdout: "",
        stderr: `Error: There is no project for "${name}"\n`,
      });
    }
  });

  it.each([{ scope: "own" as const }, { scope: "client" as const }])(
    "project ls --json --scope $scope lists that team's projects alone, while the current team is the other",
    async ({ scope }) => {
      const seeded: Record<Which, VercelProject[]> = {
        own: [
          services.vercel.seedUndeployedProject("loja"),
          services.vercel.seedUndeployedProject("agenda"),
        ],
        client: [
          services.vercel.seedUndeployedProject("loja", client.id),
          services.vercel.seedUndeployedProject("cardapio", client.id),
        ],
      };
      setVercelCurrentTeam(world, otherThan(scope).id);

      const result = await vercel(world.documents, [
        "project",
        "ls",
        "--json",
        "--scope",
        team(scope).id,
      ]);

      expect(result.code).toBe(0);
      expect(result.stderr).toBe(`Fetching projects in ${team(scope).slug}\n`);
      const listed = JSON.parse(result.stdout) as {
        projects: { id: string; name: string }[];
        contextName: string;
      };
      expect(listed.contextName).toBe(team(scope).slug);
      const pairs = (projects: { id: string; name: string }[]) =>
        projects.map(({ id, name }) => `${name} ${id}`).sort();
      expect(pairs(listed.projects)).toEqual(pairs(seeded[scope]));
    },
  );

  it.each([{ linkedTo: "client" as const }, { linkedTo: "own" as const }])(
    "in a folder linked to the $linkedTo team, with --scope of that team and the current team the other, deploy, ls, inspect, rollback, promote and env touch that team's project alone",
    async ({ linkedTo }) => {
      const lojas = await lojaInBothTeams();
      const folder = await linkFolderTo(linkedTo);
      const chosen = team(linkedTo);
      const mine = lojas[linkedTo];
      const other = lojas[linkedTo === "own" ? "client" : "own"];
      const stateOfOther = () => ({
        deployments: services.vercel.deploymentsOf("loja", other.teamId).map(({ id }) => id),
        env: other.env.map(({ key, value }) => [key, value]),
        served: services.vercel.servedBy(other.productionDomain ?? "")?.id,
      });
      const untouched = stateOfOther();
      setVercelCurrentTeam(world, otherThan(linkedTo).id);
      const scoped = (...args: string[]) => [...args, "--scope", chosen.id];
      const [seeded] = services.vercel.deploymentsOf("loja", chosen.id);

      const [, teamsAsked] = await teamsAskedDuring(async () => {
        const deploy = await vercel(folder, scoped("deploy", "--prod", "--yes"));
        expect(deploy.code, deploy.stderr).toBe(0);
        expect(deploy.stdout).toMatch(
          new RegExp(String.raw`^https://loja-[a-z0-9]{9}-${chosen.slug}\.vercel\.app$`),
        );
        expect(deploy.stderr).toContain(`▲ Aliased         https://${mine.productionDomain}\n`);
        const made = services.vercel.deploymentsOf("loja", chosen.id)[1];
        expect(`https://${made?.url}`).toBe(deploy.stdout);

        const ls = await vercel(folder, scoped("ls", "--prod", "--json"));
        expect(ls).toMatchObject({ code: 0, stderr: "Retrieving project…\n" });
        const listed = JSON.parse(ls.stdout) as {
          contextName: string;
          deployments: { id: string }[];
        };
        expect(listed.contextName).toBe(chosen.slug);
        expect(listed.deployments.map(({ id }) => id)).toEqual([made?.id, seeded?.id]);

        const inspect = await vercel(folder, scoped("inspect", made?.url ?? "", "--json"));
        expect(inspect).toMatchObject({
          code: 0,
          stderr: `Fetching deployment "${made?.url}" in ${chosen.slug}\n`,
        });
        expect(JSON.parse(inspect.stdout)).toMatchObject({
          id: made?.id,
          contextName: chosen.slug,
        });

        const rollback = await vercel(folder, scoped("rollback", seeded?.id ?? "", "--yes"));
        expect(rollback.code, rollback.stderr).toBe(0);
        expect(rollback.stderr).toContain(
          `> Success! loja was rolled back to ${seeded?.url} (${seeded?.id})`,
        );
        expect(services.vercel.servedBy(mine.productionDomain ?? "")?.id).toBe(seeded?.id);

        const promote = await vercel(folder, scoped("promote", made?.id ?? "", "--yes"));
        expect(promote.code, promote.stderr).toBe(0);
        expect(promote.stderr).toContain(
          `> Success! loja was promoted to ${made?.url} (${made?.id})`,
        );
        expect(services.vercel.servedBy(mine.productionDomain ?? "")?.id).toBe(made?.id);

        const add = await vercel(
          folder,
          scoped("env", "add", "API_URL", "production", "--force", "--no-sensitive", "--yes"),
          "https://api.example.com\n",
        );
        expect(add.code, add.stderr).toBe(0);
        expect(add.stderr).toContain(`  Project         ${chosen.slug}/loja\n`);
        expect(mine.env.find(({ key }) => key === "API_URL")?.value).toBe(
          "https://api.example.com",
        );

        const pull = await vercel(
          folder,
          scoped(
            "env",
            "pull",
            ".vercel/.env.production.local",
            "--environment",
            "production",
            "--yes",
          ),
        );
        expect(pull.code, pull.stderr).toBe(0);
        expect(pull.stderr).toContain(
          `> Downloading \`production\` environment variables for ${chosen.slug}/loja\n`,
        );
        expect(readFileSync(path.join(folder, ".vercel/.env.production.local"), "utf8")).toBe(
          `# Created by Vercel CLI\nAPI_URL="https://api.example.com"\nNEXT_PUBLIC_OWNER="${linkedTo === "own" ? "ana" : "cliente"}"\n`,
        );
      });

      expect([...teamsAsked].filter((id) => id !== "")).toEqual([chosen.id]);
      expect(stateOfOther()).toEqual(untouched);
    },
  );

  it.each([
    {
      what: "deploy follows the link, and its next steps repeat the scope given",
      args: () => ["deploy", "--prod", "--yes"],
      exit: 0,
      printed: () => `-${CLIENT}.vercel.app --scope ${services.vercel.team.id}\n`,
      clientAfter: { deployments: 2 },
    },
    {
      what: "ls follows the link",
      args: () => ["ls", "--prod", "--json"],
      exit: 0,
      printed: () => `"contextName": "${CLIENT}"`,
      clientAfter: {},
    },
    {
      what: "env add follows the link",
      args: () => ["env", "add", "API_URL", "production", "--force", "--no-sensitive", "--yes"],
      exit: 0,
      printed: () => `  Project         ${CLIENT}/loja\n`,
      clientAfter: { env: 2 },
    },
    {
      what: "env pull follows the link",
      args: () => ["env", "pull", "out.env", "--environment", "production", "--yes"],
      exit: 0,
      printed: () => `> Downloading \`production\` environment variables for ${CLIENT}/loja\n`,
      clientAfter: {},
    },
    {
      what: "inspect follows the scope",
      args: (url: string) => ["inspect", url, "--json"],
      exit: 1,
      printed: (url: string) =>
        `Error: Can't find the deployment "${url}" under the context "${OWN}"\n`,
      clientAfter: {},
    },
    {
      what: "rollback follows the scope",
      args: (_: string, id: string) => ["rollback", id, "--yes"],
      exit: 1,
      printed: (_: string, id: string) =>
        `Error: Error: Can't find the deployment "${id}" under the context "${OWN}"\n`,
      clientAfter: {},
    },
    {
      what: "promote follows the scope",
      args: (_: string, id: string) => ["promote", id, "--yes"],
      exit: 1,
      printed: (_: string, id: string) =>
        `Error: Error: Can't find the deployment "${id}" under the context "${OWN}"\n`,
      clientAfter: {},
    },
  ])(
    "with --scope of the user's own team in a folder linked to the client's: $what",
    async ({ args, exit, printed, clientAfter }) => {
      const lojas = await lojaInBothTeams();
      const folder = await linkFolderTo("client");
      const [seeded] = services.vercel.deploymentsOf("loja", client.id);
      const state = (project: VercelProject) => ({
        deployments: services.vercel.deploymentsOf("loja", project.teamId).length,
        env: project.env.length,
      });
      const ownBefore = state(lojas.own);
      const ownServed = services.vercel.servedBy("loja.vercel.app")?.id;
      const clientBefore = state(lojas.client);

      const result = await vercel(
        folder,
        [...args(seeded?.url ?? "", seeded?.id ?? ""), "--scope", services.vercel.team.id],
        "https://api.example.com\n",
      );

      expect(result.code, result.stderr).toBe(exit);
      expect(`${result.stdout}${result.stderr}`).toContain(
        printed(seeded?.url ?? "", seeded?.id ?? ""),
      );
      expect(state(lojas.client)).toEqual({ ...clientBefore, ...clientAfter });
      // Whichever team it chose, the user's own loja is never touched.
      expect(state(lojas.own)).toEqual(ownBefore);
      expect(services.vercel.servedBy("loja.vercel.app")?.id).toBe(ownServed);
    },
  );

  it.each([
    { scope: "own" as const, rolledBack: false },
    { scope: "client" as const, rolledBack: true },
  ])(
    "rollback to the first of three production deployments in the $scope team (rolled back: $rolledBack): only a Pro team may go further than the previous one",
    async ({ scope, rolledBack }) => {
      const lojas = await lojaInBothTeams();
      const project = lojas[scope];
      const repository = project.git?.repository ?? "";
      for (const sha of ["3", "4"])
        services.vercel.gitPush({ repository, branch: "main", sha: sha.repeat(40), message: sha });
      await services.vercel.settled();
      const [first, , third] = services.vercel.deploymentsOf("loja", project.teamId);

      const result = await vercel(world.documents, [
        "rollback",
        first?.id ?? "",
        "--yes",
        "--scope",
        team(scope).id,
      ]);

      if (rolledBack) {
        expect(result.code, result.stderr).toBe(0);
        expect(result.stderr).toContain(`> Success! loja was rolled back to ${first?.url}`);
      } else {
        expect(result.code).toBe(1);
        expect(result.stderr).toContain(
          "Error: Hobby teams can only roll back to the previous production deployment.",
        );
      }
      expect(services.vercel.servedBy(project.productionDomain ?? "")?.id).toBe(
        rolledBack ? first?.id : third?.id,
      );
    },
  );
});

describe("the teams the user is in", () => {
  it.each([
    { currentTeam: null },
    { currentTeam: "own" as const },
    { currentTeam: "client" as const },
  ])(
    "teams ls --json, api /v2/teams --raw and api /v2/user --raw with the current team $currentTeam",
    async ({ currentTeam }) => {
      if (currentTeam) setVercelCurrentTeam(world, team(currentTeam).id);
      const own = services.vercel.team;

      const teams = await vercel(world.documents, ["teams", "ls", "--json"]);
      const [apiTeams, teamsAsked] = await teamsAskedDuring(() =>
        vercel(world.documents, ["api", "/v2/teams", "--raw"]),
      );
      const apiUser = await vercel(world.documents, ["api", "/v2/user", "--raw"]);

      expect(teams).toMatchObject({
        code: 0,
        stderr: "Fetching teams\nFetching user information\n",
      });
      const ownEntry = { id: own.id, slug: OWN, name: own.name, plan: "hobby" };
      const clientEntry = { id: client.id, slug: CLIENT, name: "Cliente Acme", plan: "pro" };
      // The current team comes first. With none, 60.1.3 moves the API's last team (the oldest,
      // the user's own) to the front.
      const order = currentTeam === "client" ? [clientEntry, ownEntry] : [ownEntry, clientEntry];
      expect(JSON.parse(teams.stdout)).toEqual({
        teams: order.map((entry) => ({
          ...entry,
          current: currentTeam !== null && entry.id === team(currentTeam).id,
        })),
        pagination: { count: 2, next: null, prev: null },
      });

      // The beta `api` command prints the body alone on one line, and asks in the current team.
      expect(apiTeams).toMatchObject({ code: 0, stderr: "" });
      expect(apiTeams.stdout).toMatch(/^\{[^\n]+\}\n$/);
      const listed = JSON.parse(apiTeams.stdout) as {
        teams: { id: string; membership: { role: string } }[];
      };
      expect(new Map(listed.teams.map(({ id, membership }) => [id, membership.role]))).toEqual(
        new Map([
          [own.id, "OWNER"],
          [client.id, "MEMBER"],
        ]),
      );
      const asked = [...teamsAsked].filter(Boolean);
      expect(asked).toEqual(currentTeam ? [team(currentTeam).id] : []);

      expect(apiUser).toMatchObject({ code: 0, stderr: "" });
      expect(JSON.parse(apiUser.stdout)).toEqual({
        user: expect.objectContaining({
          username: "ana-velarto",
          defaultTeamId: own.id,
          version: "northstar",
        }),
      });
    },
  );

  it("teams ls --json --limit 1 gives one team a page, and --next the following one", async () => {
    const page = async (...more: string[]) => {
      const result = await vercel(world.documents, [
        "teams",
        "ls",
        "--json",
        "--limit",
        "1",
        ...more,
      ]);
      expect(result.code, result.stderr).toBe(0);
      return JSON.parse(result.stdout) as {
        teams: { id: string }[];
        pagination: { next: number | null };
      };
    };

    const first = await page();
    expect(first.pagination.next).not.toBeNull();
    const second = await page("--next", String(first.pagination.next));

    expect(second.pagination.next).toBeNull();
    expect([...first.teams, ...second.teams].map(({ id }) => id).sort()).toEqual(
      [services.vercel.team.id, client.id].sort(),
    );
  });
});

describe("a team the user was removed from", () => {
  it.each([
    {
      what: "--scope names it by id",
      linked: false,
      currentTeam: false,
      args: (id: string) => ["project", "ls", "--json", "--scope", id],
      stderr: SCOPE_GONE,
    },
    {
      what: "link --scope names it by slug",
      linked: false,
      currentTeam: false,
      args: () => ["link", "--yes", "--project", "loja", "--scope", CLIENT],
      stderr: `${BANNER}${SCOPE_GONE}`,
    },
    {
      what: "it is the CLI's current team",
      linked: false,
      currentTeam: true,
      args: () => ["project", "ls", "--json"],
      stderr: "Error: Not authorized\n",
    },
    {
      what: "the folder is linked to it",
      linked: true,
      currentTeam: false,
      args: () => ["deploy", "--prod", "--yes"],
      stderr: `${BANNER}Deploying loja\nError: Not authorized\nContact Support: https://vercel.link/help\n`,
    },
    {
      what: "api asks for it",
      linked: false,
      currentTeam: false,
      args: (id: string) => ["api", `/v2/teams/${id}`, "--raw"],
      stderr: "Error: Not authorized (403)\n",
    },
  ])(
    "when $what, the command fails and nothing changes",
    async ({ linked, currentTeam, args, stderr }) => {
      const lojas = await lojaInBothTeams();
      const folder = linked ? await linkFolderTo("client") : siteFolder("loja");
      services.vercel.removeMembership(client.id);
      if (currentTeam) setVercelCurrentTeam(world, client.id);

      const result = await vercel(folder, args(client.id));

      expect(result).toEqual({ code: 1, stdout: "", stderr });
      expect(services.vercel.teams).toEqual([services.vercel.team]);
      expect(services.vercel.projects).toEqual([lojas.own, lojas.client]);
      expect(services.vercel.deploymentsOf("loja", client.id)).toHaveLength(1);
    },
  );
});
