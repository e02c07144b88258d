// The core's operations for deleting and bringing back apps, run as the page runs them (the
// runner, its process events, its child handle) but without a window: Debian's gh 2.23, the
// Vercel CLI 60.1.3 and git against the simulated GitHub and Vercel.
import { existsSync, mkdirSync, readFileSync, rmSync } from "node:fs";
import path from "node:path";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import {
  cloneRepository,
  deleteRepository,
  DELETE_SCOPE_REASON,
  hasDeleteScope,
  listAppRepositories,
  repositoryOfFolder,
  requestDeleteScope,
} from "../../ui-core/github-repos";
import { OperationError } from "../../ui-core/operation-error";
import { resetLaunchMemo } from "../../ui-core/runner";
import { resetGhFlags } from "../../ui-core/setup/gh-flags";
import type { LoginPrompt } from "../../ui-core/setup/requirements";
import { linkProject } from "../../ui-core/vercel";
import {
  projectAddresses,
  PULLED_VARIABLES_FILE,
  pullProductionVariables,
  removeLinkedProject,
} from "../../ui-core/vercel-projects";
import { installNodeHost, type NodeHost } from "./fixtures/node-host";
import { makeWorld, type World } from "./harness/app";
import { repoRoot } from "./harness/paths";
import { startRealCliWorld, type RealCliWorld } from "./services/world";

const TEMPLATE = "orvessa/velarto-template";
const VARIABLES = {
  NEXT_PUBLIC_API_URL: "https://api.velarto.app/api/v1",
  NEXT_PUBLIC_PROJECT_KEY: "pk_9f3b2c",
};

let services: RealCliWorld;
let world: World;
let host: NodeHost;

beforeEach(async () => {
  services = await startRealCliWorld();
  world = makeWorld();
  services.install(world);
  host = installNodeHost(world);
  mkdirSync(world.projects, { recursive: true });
  resetGhFlags();
  resetLaunchMemo();
});

afterEach(async () => {
  host.uninstall();
  try {
    expect(services.unknownRequests()).toEqual([]);
  } finally {
    await services.stop();
    rmSync(world.root, { recursive: true, force: true });
  }
});

async function failure(promise: Promise<unknown>): Promise<OperationError> {
  const error = await promise.then(
    () => null,
    (e: unknown) => e,
  );
  expect(error).toBeInstanceOf(OperationError);
  return error as OperationError;
}

describe("an app's GitHub repository", () => {
  it("is found, cloned back, and deleted once the permission was asked through the device page", async () => {
    const { github } = services;
    await github.seedRepository("old-shop", { fromTemplate: true });
    // Not made from the template: never listed as an app.
    await github.seedRepository("notes", {
      folder: path.join(repoRoot, "tests/e2e/fixtures/legacy-app"),
    });
    const folder = path.join(world.projects, "old-shop");

    expect(await listAppRepositories(TEMPLATE)).toEqual([
      { fullName: "octocat/old-shop", name: "old-shop", createdAt: expect.any(String) },
    ]);
    await cloneRepository("octocat/old-shop", folder);
    expect(existsSync(path.join(folder, "package.json"))).toBe(true);
    expect(await repositoryOfFolder(folder)).toBe("octocat/old-shop");
    expect((await failure(cloneRepository("octocat/old-shop", folder))).code).toBe("folder-exists");

    expect(await hasDeleteScope()).toBe(false);
    expect((await failure(deleteRepository("octocat/old-shop"))).code).toBe("delete-permission");
    expect(github.hasRepository("octocat/old-shop")).toBe(true);

    const prompts: LoginPrompt[] = [];
    const asked = requestDeleteScope((prompt) => prompts.push(prompt));
    const request = await github.deviceRequested();
    // The user reads the code in the app and types it on GitHub's page.
    await expect.poll(() => prompts.some((prompt) => prompt.code === request.userCode)).toBe(true);
    github.approveDevice(request.userCode);
    await asked;

    expect(prompts[0]).toEqual({ message: DELETE_SCOPE_REASON });
    expect(host.opened).toEqual(["https://github.com/login/device"]);
    expect(await hasDeleteScope()).toBe(true);
    expect(await deleteRepository("octocat/old-shop")).toBe("deleted");
    expect(github.deleted).toEqual(["octocat/old-shop"]);
    expect(await deleteRepository("octocat/old-shop")).toBe("gone");
    expect((await failure(deleteRepository("orvessa/velarto-template"))).code).toBe("not-owner");
  });

  it("a refusal on GitHub's page is one sentence, and the login keeps what it had", async () => {
    const asked = requestDeleteScope(() => {});
    services.github.denyDevice((await services.github.deviceRequested()).userCode);
    expect((await failure(asked)).message).toBe(
      "A permissão foi recusada na página do GitHub. Para excluir o repositório, clique em “Tentar novamente” e escolha “Authorize”.",
    );
    expect(await hasDeleteScope()).toBe(false);
  });
});

describe("an app's Vercel project", () => {
  it("gives its address and production variables back, then is removed; a failure the CLI calls success is caught", async () => {
    const { github, vercel } = services;
    await github.seedRepository("shop", { fromTemplate: true });
    await vercel.seedProject("shop", {
      repository: "octocat/shop",
      env: VARIABLES,
      sha: "1".repeat(40),
    });
    const folder = path.join(world.projects, "shop");

    const team = { id: vercel.team.id, name: vercel.team.name };
    expect(await projectAddresses(team.id)).toEqual(new Map([["shop", "https://shop.vercel.app"]]));
    await cloneRepository("octocat/shop", folder);
    await linkProject(folder, "shop", team, 1);
    expect(vercel.projects).toHaveLength(1);
    expect(await pullProductionVariables(folder)).toEqual(VARIABLES);
    expect(readFileSync(path.join(folder, PULLED_VARIABLES_FILE), "utf8")).toBe("");

    const project = vercel.project("shop")!;
    // Every attempt of the CLI fails; it still says "Success!".
    vercel.failNext(`DELETE /v2/projects/${project.id}`, 4);
    expect((await failure(removeLinkedProject(folder, "shop"))).message).toBe(
      "A Vercel não confirmou a remoção do projeto “shop”. Clique em “Tentar novamente”.",
    );
    expect(vercel.project("shop")).toBeDefined();

    expect(await removeLinkedProject(folder, "shop")).toBe("removed");
    expect(vercel.removed).toEqual(["shop"]);
    expect(vercel.servedBy("shop.vercel.app")).toBeUndefined();
    expect(await removeLinkedProject(folder, "shop")).toBe("gone");
  }, 180_000);
});
