// "Publicar alterações" end to end: an app edited in its folder (as Claude Code would)
// goes live with one click — one commit, one push to the (fake) GitHub, one production
// deployment — and its card says whether it is live as its folder stands.
import { execFileSync } from "node:child_process";
import { cpSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { saveScreenshot, waitFor, type App, type World } from "./harness/app";
import { startFakeServer, type FakeServer } from "./harness/fake-server";
import * as wd from "./harness/webdriver";
import {
  clickButton,
  clickWhenEnabled,
  connectedWorld,
  openDialogs,
  readState,
  saveSettings,
  seedProjects,
  startReadyApp,
  waitForText,
  endTest,
  publishFromCard,
  waitForPublication as waitForPublicationOf,
} from "./fixtures/ready-world";
import { fakesDir } from "./harness/paths";

let app: App | undefined;
let server: FakeServer | undefined;

afterEach(async (context) => {
  await endTest(context, "publish", app, server);
  app = undefined;
  server = undefined;
});

/** git as the fakes run it: an identity of its own, so the world's HOME keeps none. */
function git(cwd: string, ...args: string[]): string {
  return execFileSync(
    "git",
    ["-c", "user.name=Fake", "-c", "user.email=fake@velarto.invalid", ...args],
    { cwd, encoding: "utf8" },
  ).trim();
}

/** The "GitHub" repository of an app: the fake gh's bare repository. */
const hub = (world: World, name: string) =>
  path.join(world.state, "github", "octocat", `${name}.git`);

/**
 * An app created in an earlier session: its GitHub repository, its clone in the projects
 * folder, its Vercel link, and the record that says which commit is live.
 */
function placePublishedApp(world: World, name: string) {
  const folder = path.join(world.projects, name);
  const bare = hub(world, name);
  mkdirSync(path.dirname(bare), { recursive: true });
  git(path.dirname(bare), "init", "-q", "--bare", "-b", "main", bare);
  cpSync(path.join(fakesDir, "..", "fixtures", "template"), folder, { recursive: true });
  mkdirSync(path.join(folder, ".vercel"));
  writeFileSync(
    path.join(folder, ".vercel", "project.json"),
    `{"projectId":"prj_${name}","orgId":"team_ana","projectName":"${name}"}\n`,
  );
  // The project the link names, as the fake Vercel CLI keeps it.
  mkdirSync(path.join(world.state, "vercel-projects"), { recursive: true });
  writeFileSync(path.join(world.state, "vercel-projects", name), `prj_${name} 1796000000000\n`);
  writeFileSync(path.join(folder, ".gitignore"), "node_modules/\n.next/\n.env*.local\n.vercel\n");
  writeFileSync(path.join(folder, ".env.local"), "NEXT_PUBLIC_PROJECT_KEY=pk_segredo\n");
  git(folder, "init", "-q", "-b", "main");
  git(folder, "add", "-A");
  git(folder, "commit", "-q", "-m", "Template");
  git(folder, "remote", "add", "origin", bare);
  git(folder, "push", "-q", "-u", "origin", "main");
  return {
    folder,
    bare,
    record: {
      id: "31",
      name,
      vercelUrl: `https://${name}.vercel.app`,
      localPath: folder,
      apiKey: "pk_segredo",
      createdAt: "2026-12-01T10:00:00.000Z",
      publishedAt: "2026-12-01T10:00:00.000Z",
      publishedCommit: git(folder, "rev-parse", "HEAD"),
    },
  };
}

/** Edits a page of the app, as Claude Code would. */
function editApp(folder: string, text: string) {
  const page = path.join(folder, "app", "page.tsx");
  writeFileSync(page, `${readFileSync(page, "utf8")}\n// ${text}\n`);
}

const commitsOf = (bare: string) => git(bare, "log", "--format=%s", "main").split("\n");
const deployments = (world: World) =>
  readState(world, "vercel.calls")
    .split("\n")
    .filter((line) => line.startsWith("vercel deploy")).length;

const waitForPublication = (name: string, text: string) => waitForPublicationOf(app!, name, text);
const publish = (name: string) => publishFromCard(app!, name);

describe("publishing changes", () => {
  it("puts an edit of a new app live with one commit, one push and one deployment", async () => {
    server = await startFakeServer();
    const world = connectedWorld();
    app = await startReadyApp(world);
    await saveSettings(app, server.url);

    await clickButton(app, "Criar Novo Aplicativo");
    const field = await waitFor("the name field", () =>
      wd.find(app!.session, { css: "input[placeholder='vistoria-imoveis']" }),
    );
    await wd.typeInto(app.session, field, "loja-de-bolos");
    await clickWhenEnabled(app, "Criar e Publicar");
    await waitForPublication("loja-de-bolos", "Publicado");
    await waitFor("the creation dialog to close", async () =>
      (await openDialogs(app!)).length === 0 ? true : undefined,
    );
    const folder = path.join(world.projects, "loja-de-bolos");
    const bare = hub(world, "loja-de-bolos");
    expect(commitsOf(bare)).toEqual(["Template"]);

    editApp(folder, "bolo de cenoura");
    await waitForPublication("loja-de-bolos", "Alterações não publicadas");
    await saveScreenshot(app, "publish-card-unpublished");

    await publish("loja-de-bolos");
    await waitForText(app, "Alterações publicadas!", 90_000);
    await saveScreenshot(app, "publish-done");
    await clickButton(app, "Concluir");
    await waitForPublication("loja-de-bolos", "Publicado agora");

    const commits = commitsOf(bare);
    expect(commits).toHaveLength(2);
    expect(commits[0]).toMatch(/^Atualização pelo Velarto Hub em \d\d\/\d\d\/\d{4} às \d\d:\d\d$/);
    // No identity on this computer: the commit is the GitHub account's.
    expect(git(bare, "log", "-1", "--format=%an <%ae>", "main")).toBe(
      "octocat <octocat@users.noreply.github.com>",
    );
    expect(git(bare, "show", "main:app/page.tsx")).toContain("bolo de cenoura");
    expect(deployments(world)).toBe(2);

    // Live as it stands: the button says so and runs nothing.
    await publish("loja-de-bolos");
    await waitForText(app, "Nada novo para publicar.");
    expect(deployments(world)).toBe(2);
    expect(await openDialogs(app)).toEqual([]);
  });

  it("shows a failed build with its last lines, and the retry deploys without committing again", async () => {
    const world = connectedWorld();
    const placed = placePublishedApp(world, "doceria");
    app = await startReadyApp(world);
    await seedProjects(app, [placed.record]);
    editApp(placed.folder, "brigadeiro");
    writeFileSync(path.join(world.state, "vercel-deploy-build-fails"), "");

    await publish("doceria");
    await waitForText(app, "Não deu certo na etapa 4 de 4 (publicando em produção).", 90_000);
    await waitForText(
      app,
      "O aplicativo não conseguiu ser montado na Vercel. Tente novamente; se continuar, peça ajuda e envie os detalhes técnicos.",
    );
    await waitForText(app, "Detalhes técnicos (para suporte)");
    expect(commitsOf(placed.bare)).toHaveLength(2);

    await clickWhenEnabled(app, "Tentar novamente");
    await waitForText(app, "Alterações publicadas!", 90_000);
    expect(commitsOf(placed.bare)).toHaveLength(2);
    expect(deployments(world)).toBe(2);
  });

  it("never sends the project's keys to GitHub, even when the ignore file lost its rule", async () => {
    const world = connectedWorld();
    const placed = placePublishedApp(world, "sorveteria");
    app = await startReadyApp(world);
    await seedProjects(app, [placed.record]);
    writeFileSync(path.join(placed.folder, ".gitignore"), "node_modules/\n.next/\n.vercel\n");

    await publish("sorveteria");
    await waitForText(app, "Alterações publicadas!", 90_000);
    const files = git(placed.bare, "ls-tree", "-r", "--name-only", "main").split("\n");
    expect(files).toContain(".gitignore");
    expect(files.some((file) => file.includes(".env"))).toBe(false);
    expect(git(placed.bare, "show", "main:.gitignore")).toContain(".env*.local");
  });

  it("stops without forcing when GitHub has commits this folder lacks", async () => {
    const world = connectedWorld();
    const placed = placePublishedApp(world, "padaria");
    // Someone else pushed from another computer.
    const other = path.join(world.root, "outro-computador");
    git(world.root, "clone", "-q", placed.bare, other);
    writeFileSync(path.join(other, "LEIAME.md"), "Feito em outro computador\n");
    git(other, "add", "-A");
    git(other, "commit", "-q", "-m", "Outro computador");
    git(other, "push", "-q", "origin", "main");
    app = await startReadyApp(world);
    await seedProjects(app, [placed.record]);
    editApp(placed.folder, "pão de queijo");

    await publish("padaria");
    await waitForText(
      app,
      "O GitHub tem alterações que não estão neste computador. Peça ao Claude Code para sincronizar o projeto e tente de novo.",
      90_000,
    );
    expect(commitsOf(placed.bare)).toEqual(["Outro computador", "Template"]);
    expect(deployments(world)).toBe(0);
  });
});
