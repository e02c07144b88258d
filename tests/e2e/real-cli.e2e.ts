// Creating and publishing as a user does, with the real gh 2.23, the real Vercel CLI 60.1.3
// and real git, talking to a GitHub and a Vercel simulated on 127.0.0.1: what the app reads
// is what those releases really print, and what it leaves behind is what they really do.
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { type App } from "./harness/app";
import { startFakeServer, type FakeServer } from "./harness/fake-server";
import * as wd from "./harness/webdriver";
import {
  clickButton,
  endTest,
  publishFromCard,
  waitForPublication,
  waitForText,
} from "./fixtures/ready-world";
import { startRealCliWorld, type RealCliWorld } from "./services/world";
import {
  git,
  startCreation,
  startWithRealTools,
  waitForDialogsToClose,
} from "./fixtures/real-cli-app";

let app: App | undefined;
let server: FakeServer | undefined;
let services: RealCliWorld | undefined;

beforeEach(async () => {
  services = await startRealCliWorld();
  server = await startFakeServer();
});

afterEach(async (context) => {
  await endTest(context, "real-cli", app, server);
  const unknown = services?.unknownRequests() ?? [];
  await services?.stop();
  app = undefined;
  server = undefined;
  services = undefined;
  // A CLI call the simulated services do not know must show up at once, never silently.
  expect(unknown).toEqual([]);
});

const BUILD_FAILED =
  "O aplicativo não conseguiu ser montado na Vercel. Tente novamente; se continuar, peça ajuda e envie os detalhes técnicos.";

/** The branches of an app's repository on the simulated GitHub. */
async function branchesOnGitHub(name: string): Promise<string[]> {
  const full = `${services!.github.login}/${name}`;
  const branches: string[] = [];
  if (!services!.github.hasRepository(full)) return branches;
  for (const branch of ["main", "master"]) {
    const commits = await services!.github.commits(full, branch).catch(() => []);
    if (commits.length > 0) branches.push(branch);
  }
  return branches;
}

const productionDeployments = (name: string) =>
  services!.vercel.deploymentsOf(name).filter((d) => d.target === "production");

/** The technical details block of the open dialog. */
function detailsText(): Promise<string> {
  return wd.execute<string>(
    app!.session,
    "return document.querySelector('[role=\"dialog\"] details pre')?.textContent ?? ''",
  );
}

/** The folder is on GitHub's default branch, tracks it, and has nothing to publish. */
function expectOneCleanBranch(folder: string): void {
  expect(git(folder, "rev-parse", "--abbrev-ref", "HEAD")).toBe("main");
  expect(git(folder, "rev-parse", "--abbrev-ref", "--symbolic-full-name", "@{upstream}")).toBe(
    "origin/main",
  );
  expect(git(folder, "status", "--porcelain")).toBe("");
}

describe("with the real gh, Vercel CLI and git", () => {
  it("creates an app that is live and clean, and publishes an edit with one commit and one deployment", async () => {
    const started = await startWithRealTools(services!, server!);
    app = started.app;
    const { world } = started;
    await startCreation(app!, "loja-de-bolos");
    await waitForPublication(app!, "loja-de-bolos", "Publicado agora", 180_000);
    await waitForDialogsToClose(app!);

    const name = "loja-de-bolos";
    const full = `${services!.github.login}/${name}`;
    const folder = path.join(world.projects, name);
    const key = `pk_test_${name}`;
    expectOneCleanBranch(folder);
    expect(await branchesOnGitHub(name)).toEqual(["main"]);
    // The CLI's edit of the ignore file went to GitHub with the creation; the keys never did.
    const onGitHub = await services!.github.files(full);
    expect(onGitHub).toContain("package.json");
    expect(onGitHub.filter((file) => /^\.env|^\.vercel\//.test(file))).toEqual([]);
    expect(readFileSync(path.join(folder, ".env.local"), "utf8")).toContain(
      `NEXT_PUBLIC_PROJECT_KEY=${key}\n`,
    );
    expect(existsSync(path.join(folder, ".vercel", "project.json"))).toBe(true);

    // Vercel: the variables, no Git connection, one production deployment serving the address.
    const project = services!.vercel.project(name)!;
    expect(
      Object.fromEntries(project.env.map((variable) => [variable.key, variable.value])),
    ).toMatchObject({
      NEXT_PUBLIC_API_URL: `${server!.url}/api/v1`,
      NEXT_PUBLIC_PROJECT_KEY: key,
    });
    expect(project.git).toBeNull();
    expect(productionDeployments(name)).toHaveLength(1);
    const stored = await wd.execute<{ name: string; vercelUrl: string }[]>(
      app!.session,
      "return JSON.parse(localStorage.getItem('velarto:projects'))",
    );
    expect(stored[0]).toMatchObject({ name, vercelUrl: `https://${name}.vercel.app` });
    expect(services!.vercel.servedBy(`${name}.vercel.app`)?.id).toBe(
      productionDeployments(name)[0].id,
    );

    // An edit, as Claude Code would make it, published with one click.
    const commitsBefore = await services!.github.commits(full);
    const page = path.join(folder, "app", "page.tsx");
    writeFileSync(page, `${readFileSync(page, "utf8")}\n// bolo de cenoura\n`);
    await waitForPublication(app!, name, "Alterações não publicadas");
    await publishFromCard(app!, name);
    await waitForText(app!, "Alterações publicadas!", 180_000);
    await clickButton(app!, "Concluir");
    await waitForPublication(app!, name, "Publicado agora");

    const commitsAfter = await services!.github.commits(full);
    expect(commitsAfter.slice(1)).toEqual(commitsBefore);
    expect(commitsAfter[0]).toMatch(/^Atualização pelo Velarto Hub em /);
    expect(git(folder, "show", "--name-only", "--format=", "HEAD")).toBe("app/page.tsx");
    expect(await branchesOnGitHub(name)).toEqual(["main"]);
    const deployments = productionDeployments(name);
    expect(deployments).toHaveLength(2);
    expect(deployments.map((d) => d.source)).toEqual(["cli", "cli"]);
    expectOneCleanBranch(folder);
  }, 300_000);

  it("waits for a template that GitHub copies late and ends on its default branch", async () => {
    const started = await startWithRealTools(services!, server!);
    app = started.app;
    const { world } = started;
    services!.github.fillDelaySeconds = 3600;
    await startCreation(app!, "vistoria");
    await waitForText(app!, "Aguardando o GitHub copiar o template (tentativa 1/6)...", 120_000);
    await services!.github.fillPending();
    await waitForPublication(app!, "vistoria", "Publicado agora", 180_000);
    await waitForDialogsToClose(app!);

    expectOneCleanBranch(path.join(world.projects, "vistoria"));
    expect(await branchesOnGitHub("vistoria")).toEqual(["main"]);
  }, 300_000);

  it("reads a failed build as a failed build, whatever its log says, and shows its last lines once", async () => {
    app = (await startWithRealTools(services!, server!)).app;
    services!.vercel.failingProjects.set("painel", [
      "Failed to compile.",
      "./app/page.tsx:7:3",
      "Type error: Block-scoped variable 'total' used before its declaration.",
      'Error occurred prerendering page "/".',
      "TypeError: fetch failed",
    ]);
    await startCreation(app!, "painel");
    await waitForText(app!, BUILD_FAILED, 180_000);
    const details = await detailsText();
    expect(details).toContain("TypeError: fetch failed");
    expect(details).toContain('Error: Command "npm run build" exited with 1');
    expect(details.split("TypeError: fetch failed")).toHaveLength(2);
    expect(details).not.toMatch(/Next steps|vercel inspect|vercel redeploy/);
    expect(details).not.toMatch(/^\d{4}-\d\d-\d\dT/m);
    // No sentence about the connection or the account.
    const text = await wd.execute<string>(app!.session, "return document.body.innerText");
    expect(text).not.toMatch(/Não foi possível falar com a Vercel|falta de permissão/);
  }, 300_000);

  it("says the Vercel account is not connected when its token was revoked", async () => {
    app = (await startWithRealTools(services!, server!)).app;
    services!.vercel.tokenRevoked = true;
    await startCreation(app!, "sem-conta");
    await waitForText(app!, "A conta da Vercel não está conectada.", 120_000);
    expect(await branchesOnGitHub("sem-conta")).toEqual([]);
  }, 300_000);
});
