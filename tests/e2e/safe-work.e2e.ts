// What the user owns stays safe when the app publishes and goes back, with the real gh,
// Vercel CLI 60.1.3 and git against the simulated GitHub and Vercel: a deployment holds
// exactly its commit, a file GitHub would refuse stops a publication before anything moves,
// going back checks first and moves the site last, keeps today's ignore rules, and when cut
// short leaves a record that "Concluir" finishes after a restart; a publication cut short
// while Vercel builds reads as published.
import { mkdirSync, readFileSync, rmSync, truncateSync, writeFileSync } from "node:fs";
import path from "node:path";
import { describe, expect, it } from "vitest";
import { startApp, waitFor } from "./harness/app";
import * as wd from "./harness/webdriver";
import {
  answerFilePicker,
  clickButton,
  clickWhenEnabled,
  OLD_APP_FIXTURE,
  publishFromCard,
  waitForPublication,
  waitForText,
} from "./fixtures/ready-world";
import {
  editApp,
  git,
  startCreation,
  productionOf,
  realCliTests,
  startWithRealTools,
  waitForDialogsToClose,
} from "./fixtures/real-cli-app";
import { askToGoBack, openVersions, publishEdit, versionRows } from "./fixtures/versions-dialog";
import { runAsApp, worldGit } from "./fixtures/world-tools";

const t = realCliTests("safe-work");

const NAME = "confeitaria";
const REPOSITORY = `octocat/${NAME}`;
const REMOTE_AHEAD =
  "O GitHub tem alterações que não estão neste computador. Peça ao Claude Code para sincronizar o projeto e tente de novo.";

/** The production deployments, newest first. */
const production = () => productionOf(t.services, NAME);
const served = () => t.services.vercel.servedBy(`${NAME}.vercel.app`)?.id;
const uploaded = (index: number) => [...production()[index]!.files.keys()].sort();
const tracked = (folder: string) => git(folder, "ls-files").split("\n").sort();

async function createApp(): Promise<string> {
  t.app = (await startWithRealTools(t.services, t.server)).app;
  await startCreation(t.app!, NAME);
  await waitForPublication(t.app!, NAME, "Publicado agora", 180_000);
  await waitForDialogsToClose(t.app!);
  return path.join(t.app!.world.projects, NAME);
}

/** The card's line about a going back left half-done, or "" without one. */
const halfDoneLine = () =>
  wd.execute<string>(
    t.app!.session,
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
    await publishEdit(t.app!, NAME, folder, "bolo de cenoura");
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
    await waitForPublication(t.app!, NAME, "Alterações não publicadas");
    await publishFromCard(t.app!, NAME);
    await waitForText(
      t.app!,
      "O arquivo “videos/apresentacao.mp4” tem 101 MB, mais do que o GitHub aceita (100 MB).",
      120_000,
    );
    expect(git(folder, "rev-parse", "HEAD")).toBe(head);
    expect(await t.services.github.head(REPOSITORY)).toBe(head);
    expect(production()).toHaveLength(2);
    await clickButton(t.app!, "Fechar");
    await waitForDialogsToClose(t.app!);
    rmSync(path.join(folder, "videos"), { recursive: true });

    // The old app's files, imported as a reference for Claude Code; then a third version.
    await clickButton(t.app!, "Importar arquivos de referência");
    await answerFilePicker(t.app!, [path.join(OLD_APP_FIXTURE, "index.html")]);
    await clickButton(t.app!, "Selecionar arquivos");
    await clickWhenEnabled(t.app!, "Só importar");
    await waitForDialogsToClose(t.app!);
    expect(readFileSync(path.join(folder, "tsconfig.json"), "utf8")).toContain("_legacy_reference");
    await publishEdit(t.app!, NAME, folder, "brigadeiro");
    expect(production()).toHaveLength(3);

    // Back to the first version, which knew neither rule: a Hobby account publishes its files again.
    await openVersions(t.app!, 3);
    await askToGoBack(t.app!, 2);
    await waitForText(t.app!, "Mudam ou saem da pasta: app/page.tsx");
    await waitForText(t.app!, "Feche o console do Claude Code deste app antes de continuar");
    await clickWhenEnabled(t.app!, "Voltar para esta versão");
    await waitForText(t.app!, "A versão escolhida está no ar.", 180_000);
    expect(production()).toHaveLength(4);
    expect(served()).toBe(production()[0]!.id);
    for (const files of [uploaded(0), tracked(folder), await t.services.github.files(REPOSITORY)]) {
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
    await clickButton(t.app!, "Concluir");
    await waitForDialogsToClose(t.app!);
  }, 480_000);

  it("going back moves nothing while GitHub is ahead; cut short after GitHub moved, the card finishes it after a restart", async () => {
    const folder = await createApp();
    // A deployment made by hand from a terminal names no commit: it cannot be gone back to.
    const byHand = await runAsApp(t.app!.world, "vercel", ["deploy", "--prod", "--yes"], folder);
    expect(byHand.success).toBe(true);
    await publishEdit(t.app!, NAME, folder, "bolo de cenoura");
    const [edited, , created] = production();
    await openVersions(t.app!, 3);
    expect(
      (await versionRows(t.app!)).map(({ live, back, noCommit }) => [live, back, noCommit]),
    ).toEqual([
      [true, false, false],
      [false, false, true],
      [false, true, false],
    ]);

    // GitHub is ahead (an edit on the website): nothing moves anywhere.
    await t.services.github.commitOnWebsite(
      REPOSITORY,
      "LEIAME.md",
      "Feito no site\n",
      "Editado no site",
    );
    const head = git(folder, "rev-parse", "HEAD");
    await askToGoBack(t.app!, 2);
    await clickWhenEnabled(t.app!, "Voltar para esta versão");
    await waitForText(t.app!, REMOTE_AHEAD, 120_000);
    expect(git(folder, "rev-parse", "HEAD")).toBe(head);
    expect(git(folder, "status", "--porcelain")).toBe("");
    expect(served()).toBe(edited!.id);
    expect(production()).toHaveLength(3);
    await clickButton(t.app!, "Fechar");
    await waitForDialogsToClose(t.app!);
    expect(await halfDoneLine()).toBe("");

    // Claude Code syncs the folder; then Vercel refuses new deployments mid-way.
    await worldGit(t.app!.world, folder, "pull", "--quiet", "--ff-only");
    t.services.vercel.outage = /^POST api\.vercel\.com\/v13\/deployments/;
    await openVersions(t.app!, 3);
    await askToGoBack(t.app!, 2);
    await clickWhenEnabled(t.app!, "Voltar para esta versão");
    await waitForText(t.app!, "Tentar novamente", 180_000);
    // The folder and GitHub hold the first version; the site still serves the newest.
    const template = git(folder, "show", `${created!.meta.velartoCommit}:app/page.tsx`);
    expect(readFileSync(path.join(folder, "app", "page.tsx"), "utf8").trimEnd()).toBe(template);
    expect(await t.services.github.head(REPOSITORY)).toBe(git(folder, "rev-parse", "HEAD"));
    expect(served()).toBe(edited!.id);

    // The app closes; started again, the card says what is half-done and finishes it.
    const world = t.app!.world;
    await t.app!.stop();
    t.services.vercel.outage = null;
    t.app = await startApp({
      world,
      tools: ["node", "claude", "x-terminal-emulator"],
      realCli: t.services,
    });
    await waitForText(t.app!, "Pronto para criar", 90_000);
    await waitFor(
      "the card to say the going back is half-done",
      async () => (await halfDoneLine()).includes("ficou pela metade") || undefined,
    );
    const finish = await wd.find(t.app!.session, {
      xpath: "//article//*[@data-going-back]//button[normalize-space()='Concluir']",
    });
    await wd.click(t.app!.session, finish!);
    await waitForText(t.app!, "A versão escolhida está no ar.", 180_000);
    expect(production()).toHaveLength(4);
    expect(served()).toBe(production()[0]!.id);
    expect(production()[0]!.meta.velartoCommit).toBe(git(folder, "rev-parse", "HEAD"));
    expect(await t.services.github.head(REPOSITORY)).toBe(git(folder, "rev-parse", "HEAD"));
    await clickButton(t.app!, "Concluir");
    await waitForDialogsToClose(t.app!);
    expect(await halfDoneLine()).toBe("");
    await waitForPublication(t.app!, NAME, "Publicado");
  }, 480_000);

  it("a publication cut short while Vercel builds reads as published after a restart", async () => {
    const folder = await createApp();
    t.services.vercel.buildMilliseconds = 10_000;
    editApp(folder, "bolo de cenoura");
    await waitForPublication(t.app!, NAME, "Alterações não publicadas");
    await publishFromCard(t.app!, NAME);
    await waitFor("the deployment to reach Vercel", async () =>
      production().length === 2 ? true : undefined,
    );
    const world = t.app!.world;
    await t.app!.stop();
    await t.services.vercel.settled();
    expect(served()).toBe(production()[0]!.id);

    t.services.vercel.buildMilliseconds = 1500;
    t.app = await startApp({
      world,
      tools: ["node", "claude", "x-terminal-emulator"],
      realCli: t.services,
    });
    await waitForText(t.app!, "Pronto para criar", 90_000);
    await waitForPublication(t.app!, NAME, "Publicado", 90_000);
    // The next edit makes one deployment more, not two.
    await publishEdit(t.app!, NAME, folder, "brigadeiro");
    expect(production()).toHaveLength(3);
  }, 360_000);
});
