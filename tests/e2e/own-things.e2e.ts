// Only what is the app's own, in the real window with the real gh 2.23, Vercel CLI 60.1.3 and
// git against the simulated GitHub and Vercel: a folder whose origin was pointed at another
// repository of the account is not deleted through; a key file committed once by an assistant
// never carries a new key to GitHub or Vercel; a side branch is never pushed over GitHub's
// main; work not on GitHub is named before a deletion.
import { appendFileSync, readFileSync } from "node:fs";
import path from "node:path";
import { describe, expect, it } from "vitest";
import { waitFor, type App } from "./harness/app";
import * as wd from "./harness/webdriver";
import {
  clickButton,
  clickWhenEnabled,
  publishFromCard,
  waitForPublication,
  waitForText,
} from "./fixtures/ready-world";
import { runTool } from "./services/world";
import {
  editApp,
  git,
  realCliTests,
  chooseFromMenu,
  createApp,
  startWithRealTools,
  waitForDialogsToClose,
} from "./fixtures/real-cli-app";

const t = realCliTests("own-things");

/** Opens "Excluir o app" from the card's menu. */
async function openDeletion(app: App, name: string): Promise<void> {
  await chooseFromMenu(app, name, "Excluir o app");
  await waitForText(app, `Digite “${name}” para confirmar`);
}

/** What the web view holds if its lazy write was lost: the list and revision it had before. */
async function loseWebViewWrite(app: App, list: string, revision: string): Promise<void> {
  await wd.execute(
    app.session,
    "localStorage.setItem('velarto:projects', arguments[0]); localStorage.setItem('velarto:projects-revision', arguments[1])",
    [list, revision],
  );
  await wd.refresh(app.session);
}

const storedList = (app: App) =>
  wd.execute<[string, string]>(
    app.session,
    "return [localStorage.getItem('velarto:projects'), localStorage.getItem('velarto:projects-revision')]",
  );

const cards = (app: App) =>
  wd.execute<string[]>(
    app.session,
    "return [...document.querySelectorAll('article h3')].map((h) => h.textContent)",
  );

describe("only what is the app's own", () => {
  it("the list is never brought back by an older web view list, nor loses an app the copy holds", async () => {
    const { app } = await startWithRealTools(t.services, t.server);
    t.app = app;
    await createApp(app, "cafe");
    const [withCafe, revision] = await storedList(app);

    // The last app removed; the web view's write lost (closed at once, or a crash).
    await chooseFromMenu(app, "cafe", "Remover da lista");
    await wd.click(app.session, await wd.find(app.session, { css: "[data-confirm='remove']" }));
    await waitForText(app, "“cafe” saiu da lista.");
    await loseWebViewWrite(app, withCafe, revision);
    await waitForText(app, "Nenhum aplicativo criado ainda");
    expect(await cards(app)).toEqual([]);

    // An app made just before the web view lost its write: the host's copy keeps it.
    await createApp(app, "padaria");
    await loseWebViewWrite(app, "[]", String(Number(revision) + 1));
    await waitFor(
      "padaria's card",
      async () => (await cards(app)).includes("padaria") || undefined,
    );
    const [list] = await storedList(app);
    expect(
      JSON.parse(list).map((p: { name: string; apiKey: string }) => [p.name, p.apiKey]),
    ).toEqual([["padaria", "pk_test_padaria"]]);
  }, 420_000);

  it("a folder whose origin names another repository of the account deletes nothing", async () => {
    const { github, vercel } = t.services;
    const { app, world } = await startWithRealTools(t.services, t.server);
    t.app = app;
    await createApp(app, "loja");
    await github.seedRepository("portfolio", { fromTemplate: true });
    const folder = path.join(world.projects, "loja");
    // What an assistant or the user may do in the folder.
    git(folder, "remote", "set-url", "origin", `https://github.com/${github.login}/portfolio.git`);

    await openDeletion(app, "loja");
    // The confirmation names the app's own repository, not what the folder says today.
    const named = await waitFor("the repository named", async () => {
      const text = await wd.execute<string>(
        app.session,
        "return document.querySelector('[data-part=\"github\"]')?.textContent ?? ''",
      );
      return text.includes(`${github.login}/loja`) ? text : undefined;
    });
    expect(named).not.toContain("portfolio");
    await wd.typeInto(
      app.session,
      await wd.find(app.session, { css: "[role=dialog] input" }),
      "loja",
    );
    await clickWhenEnabled(app, "Excluir o app");
    await waitForText(
      app,
      `A pasta deste app envia para o repositório “${github.login}/portfolio” do GitHub, que não é o que o app criou (“${github.login}/loja”). Nada foi apagado.`,
      120_000,
    );
    expect(github.hasRepository(`${github.login}/portfolio`)).toBe(true);
    expect(github.hasRepository(`${github.login}/loja`)).toBe(true);
    expect(vercel.project("loja")).toBeDefined();
    expect(github.deviceRequests).toEqual([]);
  }, 420_000);

  it("a .env.local committed once leaves git at the next publication, and the new key never leaves the computer", async () => {
    const { github, vercel } = t.services;
    const { app, world } = await startWithRealTools(t.services, t.server);
    t.app = app;
    const name = "doceria";
    await createApp(app, name);
    const folder = path.join(world.projects, name);
    const full = `${github.login}/${name}`;
    // An assistant ran `git add -A` with the rule bypassed, and pushed.
    git(folder, "add", "--force", ".env.local");
    git(folder, "commit", "--quiet", "-m", "Salvando tudo");
    // Through the world's git, which reaches the simulated GitHub.
    const pushed = await runTool(world, "git", ["push", "--quiet", "origin", "main"], {
      cwd: folder,
    });
    expect(pushed.code, pushed.stderr).toBe(0);
    // Then a new key, as Claude Code asks the user to add.
    appendFileSync(path.join(folder, ".env.local"), "STRIPE_SECRET_KEY=sk_live_nova_chave\n");
    editApp(folder, "pagamentos");

    await waitForPublication(app, name, "Alterações não publicadas");
    await publishFromCard(app, name);
    await waitForText(app, "Alterações publicadas!", 180_000);
    await waitForText(
      app,
      "Tirei “.env.local” do Git: ele continua nesta pasta, mas não vai mais para o GitHub nem para a Vercel. Como ele já tinha ido para o GitHub, troque as chaves que estavam nele no serviço onde você as criou.",
    );
    await clickButton(app, "Concluir");
    await waitForDialogsToClose(app);

    expect((await github.files(full)).filter((file) => file.startsWith(".env"))).toEqual([]);
    expect(
      (await runTool(world, "git", ["fetch", "--quiet", "origin"], { cwd: folder })).code,
    ).toBe(0);
    expect(git(folder, "log", "-p", "origin/main")).not.toContain("sk_live_nova_chave");
    const newest = vercel.deploymentsOf(name).at(-1)!;
    expect([...newest.files.keys()].filter((file) => file.includes(".env"))).toEqual([]);
    expect(readFileSync(path.join(folder, ".env.local"), "utf8")).toContain("sk_live_nova_chave");
    expect(git(folder, "status", "--porcelain")).toBe("");
  }, 420_000);

  it("a side branch, tracking nothing or GitHub's main, is never published; unsent work is named before deleting", async () => {
    const { github, vercel } = t.services;
    const { app, world } = await startWithRealTools(t.services, t.server);
    t.app = app;
    const name = "agenda";
    await createApp(app, name);
    const folder = path.join(world.projects, name);
    const full = `${github.login}/${name}`;
    const commits = await github.commits(full);
    const deployments = vercel.deploymentsOf(name).length;

    git(folder, "switch", "--quiet", "-c", "experimento");
    editApp(folder, "tela nova");
    git(folder, "commit", "--quiet", "-am", "Tela nova");
    await waitForPublication(app, name, "Alterações não publicadas");
    await publishFromCard(app, name);
    await waitForText(
      app,
      "A pasta do app está na linha de trabalho “experimento”, não na principal (“main”). Peça ao Claude Code para voltar para “main” e tente de novo.",
      120_000,
    );
    expect(await github.commits(full)).toEqual(commits);
    expect(await github.head(full, "experimento")).toBeUndefined();
    expect(vercel.deploymentsOf(name)).toHaveLength(deployments);
    await clickButton(app, "Fechar");
    await waitForDialogsToClose(app);

    // The commit made on the side branch is on no branch of GitHub: the deletion says so.
    git(folder, "switch", "--quiet", "main");
    git(folder, "merge", "--quiet", "--ff-only", "experimento");
    await openDeletion(app, name);
    await waitForText(
      app,
      "Esta pasta tem alterações que não estão no GitHub: com o repositório apagado, elas ficam só na cópia da pasta que vai para a Lixeira.",
    );
    await clickButton(app, "Cancelar");
  }, 420_000);
});
