// What Debian's gh 2.23 and the Vercel CLI 60.1.3 print when the app deletes an app and brings
// apps back, recorded from the simulated world into ui-core/fixtures, where the unit tests of
// the readers read it. Run with VELARTO_RECORD=1 to write the recordings anew; otherwise this
// checks that the recordings still read as the tools' output does now (ids and times differ
// from run to run).
import { mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import path from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import {
  deleteScopeFailure,
  readAppRepositories,
  readDeleteOutcome,
  readLoginFacts,
} from "../../ui-core/github-repos";
import { GH_COMMANDS, VERCEL_COMMANDS } from "../../ui-core/tool-commands";
import {
  parseDotenv,
  PULLED_VARIABLES_FILE,
  readProjectList,
  readRemoveOutcome,
} from "../../ui-core/vercel-projects";
import type { Recording } from "./cli-output-reading";
import { makeWorld, type World } from "./harness/app";
import { repoRoot } from "./harness/paths";
import { startRealCliWorld, type RealCliWorld } from "./services/world";
import { runAsApp } from "./fixtures/world-tools";

const FIXTURES = {
  gh: path.join(repoRoot, "ui-core/fixtures/gh-2.23.0"),
  vercel: path.join(repoRoot, "ui-core/fixtures/vercel-60.1.3"),
};
const RECORD = process.env.VELARTO_RECORD === "1";
const TEMPLATE = "orvessa/velarto-template";
/** The variables creation sets, one with the characters the CLI leaves unescaped. */
const VARIABLES = {
  NEXT_PUBLIC_API_URL: "https://api.velarto.app/api/v1",
  NEXT_PUBLIC_PROJECT_KEY: 'pk_"9f3b"\\x #1',
};

let services: RealCliWorld;
let world: World;
const live = new Map<string, { tool: "gh" | "vercel"; recording: Recording }>();
let pulledFile = "";

async function record(
  name: string,
  tool: "gh" | "vercel",
  command: string[],
  cwd = world.projects,
  answer?: (piece: string) => string | undefined,
) {
  const result = await runAsApp(world, tool, command, cwd, answer);
  live.set(name, { tool, recording: { command, result } });
  return result;
}

const yes = (piece: string) => (/Are you sure\?/.test(piece) ? "y\n" : undefined);

function stored(name: string): Recording {
  const { tool } = live.get(name)!;
  return JSON.parse(readFileSync(path.join(FIXTURES[tool], `${name}.json`), "utf8")) as Recording;
}

beforeAll(async () => {
  services = await startRealCliWorld();
  world = makeWorld();
  services.install(world);
  mkdirSync(world.projects, { recursive: true });
  const { github, vercel } = services;
  await github.seedRepository("loja-de-bolos", { fromTemplate: true });
  await github.seedRepository("Cardapio", { fromTemplate: true });
  await github.seedRepository("notas-pessoais", {
    folder: path.join(repoRoot, "tests/e2e/fixtures/legacy-app"),
  });
  for (const [name, repository] of [
    ["loja-de-bolos", "octocat/loja-de-bolos"],
    ["cardapio", "octocat/Cardapio"],
  ] as const)
    await vercel.seedProject(name, { repository, env: VARIABLES, sha: "1".repeat(40) });
  vercel.seedUndeployedProject("rascunho");

  await record("repo-list", "gh", GH_COMMANDS.repoList(1000));
  await record("api-user-without-delete-scope", "gh", GH_COMMANDS.currentUserWithHeaders());
  await record(
    "repo-delete-refused",
    "gh",
    GH_COMMANDS.repoDelete("octocat/Cardapio", new Set(["yes"])),
  );
  const denied = record("auth-refresh-denied", "gh", GH_COMMANDS.authRefresh("delete_repo"));
  github.denyDevice((await github.deviceRequested()).userCode);
  await denied;
  const refreshed = record("auth-refresh", "gh", GH_COMMANDS.authRefresh("delete_repo"));
  github.approveDevice((await github.deviceRequested()).userCode);
  await refreshed;
  await record("api-user-with-delete-scope", "gh", GH_COMMANDS.currentUserWithHeaders());
  github.failNext("DELETE /repos/octocat/Cardapio");
  await record(
    "repo-delete-failed",
    "gh",
    GH_COMMANDS.repoDelete("octocat/Cardapio", new Set(["yes"])),
  );
  await record("repo-delete", "gh", GH_COMMANDS.repoDelete("octocat/Cardapio", new Set(["yes"])));
  await record(
    "repo-delete-gone",
    "gh",
    GH_COMMANDS.repoDelete("octocat/Cardapio", new Set(["yes"])),
  );
  await record(
    "repo-delete-confirm-flag",
    "gh",
    GH_COMMANDS.repoDelete("octocat/notas-pessoais", new Set()),
  );
  await record(
    "repo-clone-missing",
    "gh",
    GH_COMMANDS.repoClone("octocat/Cardapio", path.join(world.projects, "cardapio")),
  );

  const clone = path.join(world.projects, "loja-de-bolos");
  await record("repo-clone", "gh", GH_COMMANDS.repoClone("octocat/loja-de-bolos", clone));
  const team = vercel.team.id;
  await record("project-ls", "vercel", VERCEL_COMMANDS.projectList(team, 100));
  await record("link-existing", "vercel", VERCEL_COMMANDS.link("loja-de-bolos", team), clone);
  await record(
    "env-pull-production",
    "vercel",
    VERCEL_COMMANDS.envPullProduction(PULLED_VARIABLES_FILE, team),
    clone,
  );
  pulledFile = readFileSync(path.join(clone, PULLED_VARIABLES_FILE), "utf8");
  const link = JSON.parse(readFileSync(path.join(clone, ".vercel/project.json"), "utf8")) as {
    projectId: string;
    orgId: string;
  };
  // Every attempt of the CLI at the removal fails, and it still prints its success.
  vercel.failNext(`DELETE /v2/projects/${link.projectId}`, 4);
  await record(
    "project-rm-failed-said-removed",
    "vercel",
    VERCEL_COMMANDS.projectRemove(link.projectId, link.orgId),
    clone,
    yes,
  );
  await record(
    "project-rm",
    "vercel",
    VERCEL_COMMANDS.projectRemove(link.projectId, link.orgId),
    clone,
    yes,
  );
  await record(
    "project-rm-gone",
    "vercel",
    VERCEL_COMMANDS.projectRemove(link.projectId, link.orgId),
    clone,
    yes,
  );
  await record(
    "project-inspect-gone",
    "vercel",
    VERCEL_COMMANDS.projectInspectIn(link.projectId, link.orgId),
    clone,
  );

  if (RECORD) {
    for (const [name, { tool, recording }] of live) {
      mkdirSync(FIXTURES[tool], { recursive: true });
      writeFileSync(
        path.join(FIXTURES[tool], `${name}.json`),
        `${JSON.stringify(recording, null, 2)}\n`,
      );
    }
    writeFileSync(path.join(FIXTURES.vercel, "env-pull-production.env"), pulledFile);
  }
}, 240_000);

afterAll(async () => {
  const unknown = services?.unknownRequests() ?? [];
  await services?.stop();
  if (world) rmSync(world.root, { recursive: true, force: true });
  expect(unknown).toEqual([]);
});

/** What the app's readers make of a recording, without the ids, codes and times in it. */
function reading(name: string, { command, result }: Recording) {
  const mask = (text: string) =>
    text
      .replace(/prj_[A-Za-z0-9]+/g, "prj_X")
      .replace(/team_[A-Za-z0-9]+/g, "team_X")
      .replace(/[A-Z0-9]{4}-[A-Z0-9]{4}/g, "CODE")
      .replace(/\/tmp\/[^\s']+/g, "/tmp/X");
  const facts = (() => {
    if (name === "repo-list")
      return readAppRepositories(result.stdout, TEMPLATE)?.map((app) => app.fullName);
    if (name.startsWith("api-user")) return readLoginFacts(result.stdout);
    if (name.startsWith("repo-delete")) return readDeleteOutcome(result);
    if (name === "auth-refresh-denied") return deleteScopeFailure(result).message;
    if (name.startsWith("project-rm")) return readRemoveOutcome(result);
    if (name === "project-ls") {
      const page = readProjectList(result.stdout);
      return (
        page && {
          addresses: page.projects
            .filter((project) => project.address !== null)
            .map((project) => [project.name, project.address])
            .sort(),
          next: page.next,
        }
      );
    }
    return mask(result.stderr)
      .split("\n")
      .filter((line) => !/Cloning into|^Vercel CLI/.test(line));
  })();
  return { command: command.map(mask), code: result.code, facts };
}

describe("the recorded outputs of gh 2.23 and the Vercel CLI 60.1.3 for an app's whole life", () => {
  it.each([
    "repo-list",
    "api-user-without-delete-scope",
    "repo-delete-refused",
    "auth-refresh-denied",
    "auth-refresh",
    "api-user-with-delete-scope",
    "repo-delete-failed",
    "repo-delete",
    "repo-delete-gone",
    "repo-delete-confirm-flag",
    "repo-clone-missing",
    "project-ls",
    "env-pull-production",
    "project-rm-failed-said-removed",
    "project-rm",
    "project-rm-gone",
    "project-inspect-gone",
  ])("%s reads as the tool's output does now", (name) => {
    expect(reading(name, stored(name))).toEqual(reading(name, live.get(name)!.recording));
  });

  it("the pulled variables read back as they were set, and the recorded file as the CLI writes it now", () => {
    expect(parseDotenv(pulledFile)).toEqual(VARIABLES);
    expect(readFileSync(path.join(FIXTURES.vercel, "env-pull-production.env"), "utf8")).toBe(
      pulledFile,
    );
  });
});
