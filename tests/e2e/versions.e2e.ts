// An app's versions with the real Vercel CLI 60.1.3 against the simulated Vercel: what the card
// says is live, the list of publications, going back one version (Vercel's rollback) and then
// publishing again, going back further on a Hobby account (the files published again), and a
// failed build handed to Claude Code (and not handed over while Vercel refuses its log).
import { existsSync, readFileSync } from "node:fs";
import path from "node:path";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { waitFor, type App } from "./harness/app";
import { startFakeServer, type FakeServer } from "./harness/fake-server";
import * as wd from "./harness/webdriver";
import {
  clickButton,
  clickWhenEnabled,
  endTest,
  publishFromCard,
  readState,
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
import { startRealCliWorld, type RealCliWorld } from "./services/world";

let app: App | undefined;
let server: FakeServer | undefined;
let services: RealCliWorld | undefined;

beforeEach(async () => {
  services = await startRealCliWorld();
  server = await startFakeServer();
});

afterEach(async (context) => {
  await endTest(context, "versions", app, server);
  const unknown = services?.unknownRequests() ?? [];
  await services?.stop();
  app = undefined;
  server = undefined;
  services = undefined;
  expect(unknown).toEqual([]);
});

const NAME = "doceria";

/** The card's line about what Vercel serves: its kind and its text. */
async function liveLine(): Promise<{ kind: string; text: string } | null> {
  return wd.execute(
    app!.session,
    `const line = document.querySelector('article [data-live]');
     return line ? { kind: line.dataset.live, text: line.textContent } : null;`,
  );
}

async function waitForLive(kind: string, timeoutMs = 60_000): Promise<string> {
  return waitFor(
    `the card to say "${kind}"`,
    async () => {
      await wd.execute(app!.session, "window.dispatchEvent(new Event('focus'))");
      const line = await liveLine();
      return line?.kind === kind ? line.text : undefined;
    },
    timeoutMs,
  );
}

/** The rows of the versions dialog: whether live, and whether it can be gone back to. */
async function versionRows(): Promise<{ live: boolean; back: boolean; text: string }[]> {
  return wd.execute(
    app!.session,
    `return [...document.querySelectorAll('[role="dialog"] li[data-version]')].map((row) => ({
       live: !!row.querySelector('[data-live]'),
       back: [...row.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Voltar para esta versão'),
       text: row.textContent,
     }))`,
  );
}

async function openVersions(count: number): Promise<void> {
  const button = await waitFor("the card's versions button", () =>
    wd.find(app!.session, { css: "article [data-action='versions']" }),
  );
  await wd.click(app!.session, button);
  await waitFor(`${count} versions listed`, async () =>
    (await versionRows()).length === count ? true : undefined,
  );
}

/** Presses "Voltar para esta versão" on row `index`, then confirms. */
async function goBackToRow(index: number): Promise<void> {
  const buttons = await wd.findAll(app!.session, {
    xpath: `(//li[@data-version])[${index + 1}]//button[normalize-space()='Voltar para esta versão']`,
  });
  await wd.click(app!.session, buttons[0]);
  await waitForText(app!, "O site volta a mostrar essa versão.");
  await clickWhenEnabled(app!, "Voltar para esta versão");
  await waitForText(app!, "A versão escolhida está no ar.", 180_000);
}

async function publishEdit(folder: string, text: string): Promise<void> {
  editApp(folder, text);
  await waitForPublication(app!, NAME, "Alterações não publicadas");
  await publishFromCard(app!, NAME);
  await waitForText(app!, "Alterações publicadas!", 180_000);
  await clickButton(app!, "Concluir");
  await waitForDialogsToClose(app!);
}

/** The production deployments, newest first. */
const production = () =>
  services!.vercel
    .deploymentsOf(NAME)
    .filter((d) => d.target === "production")
    .sort((a, b) => b.createdAt - a.createdAt);
const served = () => services!.vercel.servedBy(`${NAME}.vercel.app`)?.id;
const pageOnGitHub = () =>
  git(path.join(app!.world.projects, NAME), "show", "origin/main:app/page.tsx");

describe("an app's versions, with the real Vercel CLI", () => {
  it("says what is live, goes back one version at once, then publishes again and goes back further", async () => {
    app = (await startWithRealTools(services!, server!)).app;
    const folder = path.join(app.world.projects, NAME);
    await startCreation(app, NAME);
    await waitForPublication(app, NAME, "Publicado agora", 180_000);
    await waitForDialogsToClose(app);
    expect(await waitForLive("live")).toBe("No ar desde agora");
    const template = readFileSync(path.join(folder, "app", "page.tsx"), "utf8");

    // While the publication builds, the card says so.
    services!.vercel.buildMilliseconds = 8000;
    editApp(folder, "bolo de cenoura");
    await waitForPublication(app, NAME, "Alterações não publicadas");
    await publishFromCard(app, NAME);
    expect(await waitForLive("publishing", 120_000)).toBe("Publicando...");
    await waitForText(app, "Alterações publicadas!", 180_000);
    services!.vercel.buildMilliseconds = 1500;
    await clickButton(app, "Concluir");
    await waitForDialogsToClose(app);
    expect(await waitForLive("live")).toBe("No ar desde agora");
    const [edited, created] = production();
    expect(production()).toHaveLength(2);
    expect(served()).toBe(edited.id);
    // Each deployment the app makes names the commit it was made from.
    expect(edited.meta.velartoCommit).toBe(git(folder, "rev-parse", "HEAD"));
    expect(edited.meta.velartoMessage).toMatch(/^Atualização pelo Velarto Hub em /);

    // The previous version: Vercel's rollback, and the folder and GitHub follow.
    await openVersions(2);
    expect((await versionRows()).map(({ live, back }) => ({ live, back }))).toEqual([
      { live: true, back: false },
      { live: false, back: true },
    ]);
    await goBackToRow(1);
    await waitForText(app, "voltou ao ar na hora, pela Vercel");
    expect(served()).toBe(created.id);
    expect(production()).toHaveLength(2);
    expect(pageOnGitHub()).toBe(template.trimEnd());
    expect(git(folder, "status", "--porcelain")).toBe("");
    await clickButton(app, "Concluir");
    await waitForDialogsToClose(app);

    // The next publication goes live although Vercel stopped following new deployments.
    await publishEdit(folder, "brigadeiro");
    const newest = production()[0];
    expect(served()).toBe(newest.id);
    expect(services!.vercel.project(NAME)?.autoAssignProductionDomains).toBe(true);

    // Further back than one step: a Hobby account cannot roll back there, so the files go back.
    await openVersions(3);
    await goBackToRow(2);
    await waitForText(
      app,
      "foram restaurados na pasta do app, enviados ao GitHub e publicados de novo",
    );
    expect(production()).toHaveLength(4);
    expect(served()).toBe(production()[0].id);
    expect(pageOnGitHub()).toBe(template.trimEnd());
    expect(readFileSync(path.join(folder, "app", "page.tsx"), "utf8")).toBe(template);
    expect(git(folder, "log", "-1", "--format=%s")).toMatch(/^Voltei para a versão de /);
    await clickButton(app, "Concluir");
    await waitForDialogsToClose(app);
    await waitForPublication(app, NAME, "Publicado agora");
  }, 300_000);

  it("a failed publication leaves the site up and asks Claude Code to fix it", async () => {
    app = (await startWithRealTools(services!, server!)).app;
    const folder = path.join(app.world.projects, NAME);
    await startCreation(app, NAME);
    await waitForPublication(app, NAME, "Publicado agora", 180_000);
    await waitForDialogsToClose(app);

    services!.vercel.failingProjects.set(NAME, [
      "Failed to compile.",
      "Type error: Cannot find name 'brigadeiros'.",
    ]);
    editApp(folder, "brigadeiros");
    await waitForPublication(app, NAME, "Alterações não publicadas");
    await publishFromCard(app, NAME);
    await waitForText(app, "Pedir ao Claude Code para corrigir", 180_000);
    await clickButton(app, "Fechar");
    await waitForDialogsToClose(app);

    expect(await waitForLive("failed")).toContain("O site continua no ar com a versão anterior.");
    // Vercel will not give the build's log: the card says so, and nothing is handed over.
    services!.vercel.logsRefused = true;
    await clickButton(app, "Pedir ao Claude Code para corrigir");
    await waitForText(
      app,
      "Não foi possível buscar na Vercel o registro da publicação que falhou.",
    );
    expect(existsSync(path.join(folder, ".vercel", "falha-da-publicacao.txt"))).toBe(false);
    expect(readState(app.world, "claude.log")).not.toContain("arg=A última publicação");
    services!.vercel.logsRefused = false;
    await clickWhenEnabled(app, "Pedir ao Claude Code para corrigir");
    // Claude Code opened at the end of the creation too: this is its second start.
    const claude = await waitFor("Claude Code to start with the request", async () => {
      const log = readState(app!.world, "claude.log");
      return log.includes("arg=A última publicação deste app na Vercel falhou") ? log : undefined;
    });
    expect(claude.split("\n")[0]).toBe(`cwd=${folder}`);
    const report = readFileSync(path.join(folder, ".vercel", "falha-da-publicacao.txt"), "utf8");
    expect(report).toContain("Type error: Cannot find name 'brigadeiros'.");
    expect(report).toContain('Error: Command "npm run build" exited with 1');
    // The edit was committed by the publication; the report stays out of git; the site still
    // serves the creation's version.
    expect(git(folder, "status", "--porcelain")).toBe("");
    expect(served()).toBe(production()[1].id);
  }, 300_000);
});
