// What the user owns stays safe when the app publishes and goes back, with the real gh,
// Vercel CLI 60.1.3 and git against the simulated GitHub and Vercel: a deployment holds
// exactly its commit, a file GitHub would refuse stops a publication before anything moves,
// going back checks first and moves the site last, keeps today's ignore rules, and when cut
// short leaves a record that "Concluir" finishes after a restart; a publication cut short
// while Vercel builds reads as published.
import { mkdirSync, readFileSync, rmSync, truncateSync, writeFileSync } from "node:fs";
import path from "node:path";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { startApp, waitFor, type App } from "./harness/app";
import { startFakeServer, type FakeServer } from "./harness/fake-server";
import * as wd from "./harness/webdriver";
import {
  answerFilePicker,
  clickButton,
  clickWhenEnabled,
  endTest,
  OLD_APP_FIXTURE,
  publishFromCard,
  waitForPublication,
  waitForText,
} from "./fixtures/ready-world";
import {
  editApp,
  git,
  startCreation,
  startWithRealTools,
  waitForDialogsToClose,
} from "./fixtures/real-cli-app";
import { askToGoBack, openVersions, publishEdit, versionRows } from "./fixtures/versions-dialog";
import { runAsApp, worldGit } from "./fixtures/world-tools";
import { startRealCliWorld, type RealCliWorld } from "./services/world";

let app: App | undefined;
let server: FakeServer | undefined;
let services: RealCliWorld | undefined;

beforeEach(async () => {
  services = await startRealCliWorld();
  server = await startFakeServer();
});

afterEach(async (context) => {
  await endTest(context, "safe-work", app, server);
  const unknown = services?.unknownRequests() ?? [];
  await services?.stop();
  app = undefined;
  server = undefined;
  services = undefined;
  expect(unknown).toEqual([]);
});

const NAME = "confeitaria";
const REPOSITORY = `octocat/${NAME}`;
const REMOTE_AHEAD =
  "O GitHub tem alterações que não estão neste computador. Peça ao Claude Code para sincronizar o projeto e tente de novo.";

/** The production deployments, newest first. */
const production = () =>
  services!.vercel
    .deploymentsOf(NAME)
    .filter((d) => d.target === "production")
    .sort((a, b) => b.createdAt - a.createdAt);
const served = () => services!.vercel.servedBy(`${NAME}.vercel.app`)?.id;
const uploaded = (index: number) => [...production()[index]!.files.keys()].sort();
const tracked = (folder: string) => git(folder, "ls-files").split("\n").sort();

async function createApp(): Promise<string> {
  app = (await startWithRealTools(services!, server!)).app;
  await startCreation(app, NAME);
  await waitForPublication(app, NAME, "Publicado agora", 180_000);
  await waitForDialogsToClose(app);
  return path.join(app.world.projects, NAME);
}

/** The card's line about a going back left half-done, or "" without one. */
const halfDoneLine = () =>
  wd.execute<string>(
    app!.session,
    "return document.querySelector('article [data-going-back]')?.textContent ?? ''",
  );

describe("safe with the user's work", () => {
  it("deploys exactly the commit, stops at a file GitHub refuses, and going back keeps today's ignore rules", async () => {
    const folder = await createApp();
    // Every file the creation uploaded is one git tracks.
    expect(uploaded(0).every((file) => tracked(folder).includes(file))).toBe(true);

    // The user has git ignore a folder of secrets: it reaches neither GitHub nor Vercel.
    mkdirSync(path.join(folder, "segredos"));
    writeFileSync(path.join(folder, "segredos", "chave.txt"), "sk_segredo_da_ana\n");
    writeFileSync(
      path.join(folder, ".gitignore"),
      `${readFileSync(path.join(folder, ".gitignore"), "utf8")}segredos/\n`,
    );
    await publishEdit(app!, NAME, folder, "bolo de cenoura");
    expect(production()).toHaveLength(2);
    expect(production()[0]!.meta.velartoCommit).toBe(git(folder, "rev-parse", "HEAD"));
    expect(uploaded(0)).toContain("app/page.tsx");
    expect(uploaded(0).some((file) => file.startsWith("segredos/"))).toBe(false);
    expect(uploaded(0).every((file) => tracked(folder).includes(file))).toBe(true);

    // A video over GitHub's limit: the publication stops before anything is committed or sent.
    const head = git(folder, "rev-parse", "HEAD");
    mkdirSync(path.join(folder, "videos"));
    writeFileSync(path.join(folder, "videos", "apresentacao.mp4"), "");
    truncateSync(path.join(folder, "videos", "apresentacao.mp4"), 101 * 1024 * 1024);
    await waitForPublication(app!, NAME, "Alterações não publicadas");
    await publishFromCard(app!, NAME);
    await waitForText(
      app!,
      "O arquivo “videos/apresentacao.mp4” tem 101 MB, mais do que o GitHub aceita (100 MB).",
      120_000,
    );
    expect(git(folder, "rev-parse", "HEAD")).toBe(head);
    expect(await services!.github.head(REPOSITORY)).toBe(head);
    expect(production()).toHaveLength(2);
    await clickButton(app!, "Fechar");
    await waitForDialogsToClose(app!);
    rmSync(path.join(folder, "videos"), { recursive: true });

    // The old app's files, imported as a reference for Claude Code; then a third version.
    await clickButton(app!, "Importar arquivos de referência");
    await answerFilePicker(app!, [path.join(OLD_APP_FIXTURE, "index.html")]);
    await clickButton(app!, "Selecionar arquivos");
    await clickWhenEnabled(app!, "Só importar");
    await waitForDialogsToClose(app!);
    expect(readFileSync(path.join(folder, "tsconfig.json"), "utf8")).toContain("_legacy_reference");
    await publishEdit(app!, NAME, folder, "brigadeiro");
    expect(production()).toHaveLength(3);

    // Back to the first version, which knew neither rule: a Hobby account publishes its files again.
    await openVersions(app!, 3);
    await askToGoBack(app!, 2);
    await waitForText(app!, "Mudam ou saem da pasta: app/page.tsx");
    await waitForText(app!, "Feche o console do Claude Code deste app antes de continuar");
    await clickWhenEnabled(app!, "Voltar para esta versão");
    await waitForText(app!, "A versão escolhida está no ar.", 180_000);
    expect(production()).toHaveLength(4);
    expect(served()).toBe(production()[0]!.id);
    for (const files of [uploaded(0), tracked(folder), await services!.github.files(REPOSITORY)]) {
      expect(files.some((file) => /^(segredos|_legacy_reference)\//.test(file))).toBe(false);
      expect(files).toContain("app/page.tsx");
    }
    const rules = readFileSync(path.join(folder, ".gitignore"), "utf8");
    expect(rules).toContain("segredos/");
    expect(rules).toContain("_legacy_reference/");
    expect(git(folder, "show", "HEAD:.gitignore")).toContain("segredos/");
    expect(readFileSync(path.join(folder, "tsconfig.json"), "utf8")).toContain("_legacy_reference");
    expect(readFileSync(path.join(folder, "segredos", "chave.txt"), "utf8")).toBe(
      "sk_segredo_da_ana\n",
    );
    expect(readFileSync(path.join(folder, "_legacy_reference", "index.html"), "utf8")).toBe(
      readFileSync(path.join(OLD_APP_FIXTURE, "index.html"), "utf8"),
    );
    expect(git(folder, "status", "--porcelain")).toBe("");
    await clickButton(app!, "Concluir");
    await waitForDialogsToClose(app!);
  }, 480_000);

  it("going back moves nothing while GitHub is ahead; cut short after GitHub moved, the card finishes it after a restart", async () => {
    const folder = await createApp();
    // A deployment made by hand from a terminal names no commit: it cannot be gone back to.
    const byHand = await runAsApp(app!.world, "vercel", ["deploy", "--prod", "--yes"], folder);
    expect(byHand.success).toBe(true);
    await publishEdit(app!, NAME, folder, "bolo de cenoura");
    const [edited, , created] = production();
    await openVersions(app!, 3);
    expect(
      (await versionRows(app!)).map(({ live, back, noCommit }) => [live, back, noCommit]),
    ).toEqual([
      [true, false, false],
      [false, false, true],
      [false, true, false],
    ]);

    // GitHub is ahead (an edit on the website): nothing moves anywhere.
    await services!.github.commitOnWebsite(
      REPOSITORY,
      "LEIAME.md",
      "Feito no site\n",
      "Editado no site",
    );
    const head = git(folder, "rev-parse", "HEAD");
    await askToGoBack(app!, 2);
    await clickWhenEnabled(app!, "Voltar para esta versão");
    await waitForText(app!, REMOTE_AHEAD, 120_000);
    expect(git(folder, "rev-parse", "HEAD")).toBe(head);
    expect(git(folder, "status", "--porcelain")).toBe("");
    expect(served()).toBe(edited!.id);
    expect(production()).toHaveLength(3);
    await clickButton(app!, "Fechar");
    await waitForDialogsToClose(app!);
    expect(await halfDoneLine()).toBe("");

    // Claude Code syncs the folder; then Vercel refuses new deployments mid-way.
    worldGit(app!.world, folder, "pull", "--quiet", "--ff-only");
    services!.vercel.outage = /^POST api\.vercel\.com\/v13\/deployments/;
    await openVersions(app!, 3);
    await askToGoBack(app!, 2);
    await clickWhenEnabled(app!, "Voltar para esta versão");
    await waitForText(app!, "Tentar novamente", 180_000);
    // The folder and GitHub hold the first version; the site still serves the newest.
    const template = git(folder, "show", `${created!.meta.velartoCommit}:app/page.tsx`);
    expect(readFileSync(path.join(folder, "app", "page.tsx"), "utf8").trimEnd()).toBe(template);
    expect(await services!.github.head(REPOSITORY)).toBe(git(folder, "rev-parse", "HEAD"));
    expect(served()).toBe(edited!.id);

    // The app closes; started again, the card says what is half-done and finishes it.
    const world = app!.world;
    await app!.stop();
    services!.vercel.outage = null;
    app = await startApp({
      world,
      tools: ["node", "claude", "x-terminal-emulator"],
      realCli: services,
    });
    await waitForText(app, "Pronto para criar", 90_000);
    await waitFor(
      "the card to say the going back is half-done",
      async () => (await halfDoneLine()).includes("ficou pela metade") || undefined,
    );
    const finish = await wd.find(app.session, {
      xpath: "//article//*[@data-going-back]//button[normalize-space()='Concluir']",
    });
    await wd.click(app.session, finish!);
    await waitForText(app, "A versão escolhida está no ar.", 180_000);
    expect(production()).toHaveLength(4);
    expect(served()).toBe(production()[0]!.id);
    expect(production()[0]!.meta.velartoCommit).toBe(git(folder, "rev-parse", "HEAD"));
    expect(await services!.github.head(REPOSITORY)).toBe(git(folder, "rev-parse", "HEAD"));
    await clickButton(app, "Concluir");
    await waitForDialogsToClose(app);
    expect(await halfDoneLine()).toBe("");
    await waitForPublication(app, NAME, "Publicado");
  }, 480_000);

  it("a publication cut short while Vercel builds reads as published after a restart", async () => {
    const folder = await createApp();
    services!.vercel.buildMilliseconds = 10_000;
    editApp(folder, "bolo de cenoura");
    await waitForPublication(app!, NAME, "Alterações não publicadas");
    await publishFromCard(app!, NAME);
    await waitFor("the deployment to reach Vercel", async () =>
      production().length === 2 ? true : undefined,
    );
    const world = app!.world;
    await app!.stop();
    await services!.vercel.settled();
    expect(served()).toBe(production()[0]!.id);

    services!.vercel.buildMilliseconds = 1500;
    app = await startApp({
      world,
      tools: ["node", "claude", "x-terminal-emulator"],
      realCli: services,
    });
    await waitForText(app, "Pronto para criar", 90_000);
    await waitForPublication(app, NAME, "Publicado", 90_000);
    // The next edit makes one deployment more, not two.
    await publishEdit(app, NAME, folder, "brigadeiro");
    expect(production()).toHaveLength(3);
  }, 360_000);
});
