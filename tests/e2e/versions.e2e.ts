// An app's versions with the real Vercel CLI 60.1.3 against the simulated Vercel: what the card
// says is live, the list of publications, going back one version (Vercel's rollback) and then
// publishing again, going back further on a Hobby account (the files published again), and a
// failed build handed to Claude Code (and not handed over while Vercel refuses its log).
import { existsSync, readFileSync } from "node:fs";
import path from "node:path";
import { describe, expect, it } from "vitest";
import { waitFor } from "./harness/app";
import {
  clickButton,
  clickWhenEnabled,
  publishFromCard,
  readState,
  waitForPublication,
  waitForText,
} from "./fixtures/ready-world";
import {
  goBackToRow,
  openVersions,
  publishEdit,
  versionRows,
  waitForLive,
} from "./fixtures/versions-dialog";
import {
  editApp,
  git,
  startCreation,
  productionOf,
  realCliTests,
  startWithRealTools,
  waitForDialogsToClose,
} from "./fixtures/real-cli-app";

const t = realCliTests("versions");

const NAME = "doceria";

/** The production deployments, newest first. */
const production = () => productionOf(t.services, NAME);
const served = () => t.services.vercel.servedBy(`${NAME}.vercel.app`)?.id;
const pageOnGitHub = () =>
  git(path.join(t.app!.world.projects, NAME), "show", "origin/main:app/page.tsx");

describe("an app's versions, with the real Vercel CLI", () => {
  it("says what is live, goes back one version at once, then publishes again and goes back further", async () => {
    t.app = (await startWithRealTools(t.services, t.server)).app;
    const folder = path.join(t.app!.world.projects, NAME);
    await startCreation(t.app!, NAME);
    await waitForPublication(t.app!, NAME, "Publicado agora", 180_000);
    await waitForDialogsToClose(t.app!);
    expect(await waitForLive(t.app!, "live")).toBe("No ar desde agora");
    const template = readFileSync(path.join(folder, "app", "page.tsx"), "utf8");

    // While the publication builds, the card says so.
    t.services.vercel.buildMilliseconds = 8000;
    editApp(folder, "bolo de cenoura");
    await waitForPublication(t.app!, NAME, "Alterações não publicadas");
    await publishFromCard(t.app!, NAME);
    expect(await waitForLive(t.app!, "publishing", 120_000)).toBe("Publicando...");
    await waitForText(t.app!, "Alterações publicadas!", 180_000);
    t.services.vercel.buildMilliseconds = 1500;
    await clickButton(t.app!, "Concluir");
    await waitForDialogsToClose(t.app!);
    expect(await waitForLive(t.app!, "live")).toBe("No ar desde agora");
    const [edited, created] = production();
    expect(production()).toHaveLength(2);
    expect(served()).toBe(edited.id);
    // Each deployment the app makes names the commit it was made from.
    expect(edited.meta.velartoCommit).toBe(git(folder, "rev-parse", "HEAD"));
    expect(edited.meta.velartoMessage).toMatch(/^Atualização pelo Velarto Hub em /);

    // The previous version: Vercel's rollback, and the folder and GitHub follow.
    await openVersions(t.app!, 2);
    expect((await versionRows(t.app!)).map(({ live, back }) => ({ live, back }))).toEqual([
      { live: true, back: false },
      { live: false, back: true },
    ]);
    await goBackToRow(t.app!, 1);
    await waitForText(t.app!, "voltou ao ar na hora, pela Vercel");
    expect(served()).toBe(created.id);
    expect(production()).toHaveLength(2);
    expect(pageOnGitHub()).toBe(template.trimEnd());
    expect(git(folder, "status", "--porcelain")).toBe("");
    await clickButton(t.app!, "Concluir");
    await waitForDialogsToClose(t.app!);

    // The next publication goes live although Vercel stopped following new deployments.
    await publishEdit(t.app!, NAME, folder, "brigadeiro");
    const newest = production()[0];
    expect(served()).toBe(newest.id);
    expect(t.services.vercel.project(NAME)?.autoAssignProductionDomains).toBe(true);

    // Further back than one step: a Hobby account cannot roll back there, so the files go back.
    await openVersions(t.app!, 3);
    await goBackToRow(t.app!, 2);
    await waitForText(
      t.app!,
      "foi publicada de novo a partir dos seus arquivos. A pasta do app e o GitHub também voltaram para ela.",
    );
    expect(production()).toHaveLength(4);
    expect(served()).toBe(production()[0].id);
    expect(pageOnGitHub()).toBe(template.trimEnd());
    expect(readFileSync(path.join(folder, "app", "page.tsx"), "utf8")).toBe(template);
    expect(git(folder, "log", "-1", "--format=%s")).toMatch(/^Voltei para a versão de /);
    await clickButton(t.app!, "Concluir");
    await waitForDialogsToClose(t.app!);
    await waitForPublication(t.app!, NAME, "Publicado agora");
  }, 420_000);

  it("a failed publication leaves the site up and asks Claude Code to fix it", async () => {
    t.app = (await startWithRealTools(t.services, t.server)).app;
    const folder = path.join(t.app!.world.projects, NAME);
    await startCreation(t.app!, NAME);
    await waitForPublication(t.app!, NAME, "Publicado agora", 180_000);
    await waitForDialogsToClose(t.app!);

    t.services.vercel.failingProjects.set(NAME, [
      "Failed to compile.",
      "Type error: Cannot find name 'brigadeiros'.",
    ]);
    editApp(folder, "brigadeiros");
    await waitForPublication(t.app!, NAME, "Alterações não publicadas");
    await publishFromCard(t.app!, NAME);
    await waitForText(t.app!, "Pedir ao Claude Code para corrigir", 180_000);
    await clickButton(t.app!, "Fechar");
    await waitForDialogsToClose(t.app!);

    expect(await waitForLive(t.app!, "failed")).toContain(
      "O site continua no ar com a versão anterior.",
    );
    // Vercel will not give the build's log: the card says so, and nothing is handed over.
    t.services.vercel.logsRefused = true;
    await clickButton(t.app!, "Pedir ao Claude Code para corrigir");
    await waitForText(
      t.app!,
      "Não foi possível buscar na Vercel o registro da publicação que falhou.",
    );
    expect(existsSync(path.join(folder, ".vercel", "falha-da-publicacao.txt"))).toBe(false);
    expect(readState(t.app!.world, "claude.log")).not.toContain("arg=A última publicação");
    t.services.vercel.logsRefused = false;
    await clickWhenEnabled(t.app!, "Pedir ao Claude Code para corrigir");
    // Claude Code opened at the end of the creation too: this is its second start.
    const claude = await waitFor("Claude Code to start with the request", async () => {
      const log = readState(t.app!.world, "claude.log");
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
  }, 420_000);
});
