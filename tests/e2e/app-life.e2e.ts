// An app's whole life past its creation, in the real window with the real gh 2.23, the real
// Vercel CLI 60.1.3 and git against the simulated GitHub and Vercel: taken off the list and put
// back, the list surviving an emptied web view, brought back onto a fresh computer from the
// user's own accounts, and deleted for good.
import { existsSync, mkdirSync, readFileSync, symlinkSync, writeFileSync } from "node:fs";
import path from "node:path";
import { describe, expect, it } from "vitest";
import { invoke, startApp, waitFor, type App, type World } from "./harness/app";
import * as wd from "./harness/webdriver";
import {
  cardNames,
  clickButton,
  clickWhenEnabled,
  openDialogs,
  waitForText,
} from "./fixtures/ready-world";
import {
  git,
  realCliTests,
  chooseFromMenu,
  createApp,
  startWithRealTools,
} from "./fixtures/real-cli-app";

const t = realCliTests("app-life");

/**
 * "Excluir o app" with the name typed (the button waits for it), then GitHub's device page
 * confirmed for the delete_repo permission the login lacks.
 */
async function confirmDeletion(app: App, name: string): Promise<void> {
  await chooseFromMenu(app, name, "Excluir o app");
  // The confirmation names what goes: the repository and the project, before anything is typed.
  const part = (which: string) =>
    wd.execute<string>(
      app.session,
      `return document.querySelector('[data-part="${which}"]')?.textContent ?? ''`,
    );
  await waitFor(
    "the repository named",
    async () => (await part("github")).includes(`${t.services.github.login}/${name}`) || undefined,
  );
  expect(await part("vercel")).toContain(`o projeto ${name} é apagado da Vercel`);
  const confirm = await wd.find(app.session, { css: "[data-confirm='delete']" });
  expect(await wd.attribute(app.session, confirm, "disabled")).not.toBeNull();
  const field = await wd.find(app.session, { css: "[role=dialog] input" });
  await wd.typeInto(app.session, field, name);
  await clickWhenEnabled(app, "Excluir o app");

  // The login lacks delete_repo: the browser's code is shown, and the user confirms it.
  const asked = await waitFor(
    "GitHub's device page to be asked for",
    async () => t.services.github.deviceRequests.find((request) => request.state === "pending"),
    90_000,
  );
  expect(asked.scopes).toContain("delete_repo");
  await waitForText(app, asked.userCode, 60_000);
  t.services.github.approveDevice(asked.userCode);
}

/** The host's copy of the list, as it lies in the app's data folder. */
function listCopy(world: World): Record<string, unknown>[] | null {
  const file = path.join(world.home, ".local/share/com.velarto.hub/projects.json");
  if (!existsSync(file)) return null;
  const copy = JSON.parse(readFileSync(file, "utf8")) as { projects: Record<string, unknown>[] };
  return copy.projects;
}

/** The lines of an .env.local that the app itself reads. */
const ourLines = (text: string) =>
  text.split("\n").filter((line) => line.startsWith("NEXT_PUBLIC_"));

const waitForCards = (app: App, names: string[]) =>
  waitFor(`the cards ${names.join(", ")}`, async () => {
    const shown = await cardNames(app);
    return JSON.stringify(shown) === JSON.stringify(names) ? true : undefined;
  });

describe("an app's whole life", () => {
  it("off the list and back: undo, the host's copy after an emptied web view, and the address copied", async () => {
    const { app, world } = await startWithRealTools(t.services, t.server);
    t.app = app;
    await createApp(app, "bolos");
    const folder = path.join(world.projects, "bolos");

    // Taken off the list: nothing of the app is touched, and "Desfazer" puts it back.
    await chooseFromMenu(app, "bolos", "Remover da lista");
    await waitForText(app, "O app só sai desta lista. Nada é apagado.");
    await wd.click(app.session, await wd.find(app.session, { css: "[data-confirm='remove']" }));
    await waitForCards(app, []);
    await waitForText(app, "“bolos” saiu da lista.");
    await clickButton(app, "Desfazer");
    await waitForCards(app, ["bolos"]);
    expect(existsSync(path.join(folder, "package.json"))).toBe(true);
    expect(t.services.github.hasRepository(`${t.services.github.login}/bolos`)).toBe(true);
    expect(t.services.vercel.project("bolos")).toBeTruthy();

    // The host's copy follows the list, without the project key.
    await waitFor("the host's copy", async () =>
      listCopy(world)?.some((p) => p.name === "bolos") ? true : undefined,
    );
    expect(JSON.stringify(listCopy(world))).not.toContain("pk_test_bolos");
    expect(listCopy(world)![0]).not.toHaveProperty("apiKey");

    // The web view's storage emptied (a lost profile): the list comes back from the copy, and
    // the key from the app's own .env.local.
    await wd.execute(app.session, "localStorage.clear()");
    await wd.refresh(app.session);
    await waitForCards(app, ["bolos"]);
    const restored = await wd.execute<{ name: string; apiKey: string }[]>(
      app.session,
      "return JSON.parse(localStorage.getItem('velarto:projects'))",
    );
    expect(restored.map((p) => [p.name, p.apiKey])).toEqual([["bolos", "pk_test_bolos"]]);

    // "Copiar endereço" puts the live address on the clipboard: pasted into a field, it is there.
    await chooseFromMenu(app, "bolos", "Copiar endereço");
    await waitForText(app, "Endereço copiado.");
    await wd.click(
      app.session,
      await wd.find(app.session, { css: "button[data-action='bring-back']" }),
    );
    await waitFor("the bring-back dialog", async () =>
      (await openDialogs(app)).includes("Trazer meus apps") ? true : undefined,
    );
    await waitForText(app, "Nenhum app para trazer", 90_000);
    await clickButton(app, "Fechar");
    await clickButton(app, "Criar Novo Aplicativo");
    const field = await waitFor("the name field", () =>
      wd.find(app.session, { css: "input[placeholder='vistoria-imoveis']" }),
    );
    await wd.click(app.session, field);
    await wd.performActions(app.session, [
      {
        type: "key",
        id: "keyboard",
        actions: [
          { type: "keyDown", value: "\uE009" },
          { type: "keyDown", value: "v" },
          { type: "keyUp", value: "v" },
          { type: "keyUp", value: "\uE009" },
        ],
      },
    ]);
    // The name field keeps what a name may hold of what was pasted.
    const pasted = await wd.execute<string>(
      app.session,
      "return document.querySelector(\"input[placeholder='vistoria-imoveis']\").value",
    );
    expect(pasted.replace(/[^a-z]/g, "")).toContain("httpsbolosvercelapp");
  }, 420_000);

  it("three apps brought onto a fresh computer; a folder of the same name that is not the app is left alone", async () => {
    const first = await startWithRealTools(t.services, t.server);
    t.app = first.app;
    const names = ["agenda", "bolos", "cafe"];
    for (const name of names) await createApp(first.app, name);
    const written = Object.fromEntries(
      names.map((name) => [
        name,
        readFileSync(path.join(first.world.projects, name, ".env.local"), "utf8"),
      ]),
    );
    await first.app.stop();

    // A new computer: the same accounts, an empty list, and a folder "cafe" of the user's own.
    const { app, world } = await startWithRealTools(t.services, t.server);
    t.app = app;
    const foreign = path.join(world.projects, "cafe");
    mkdirSync(foreign, { recursive: true });
    writeFileSync(path.join(foreign, "notas.txt"), "minhas notas\n");
    await waitForText(app, "Nenhum aplicativo criado ainda");
    await wd.click(
      app.session,
      await wd.find(app.session, { css: "button[data-action='bring-back']" }),
    );
    await waitFor(
      "the three apps offered",
      async () =>
        (await wd.execute<number>(
          app.session,
          "return document.querySelectorAll('[data-returning]').length",
        )) === 3 || undefined,
      90_000,
    );
    const offered = await wd.execute<string>(
      app.session,
      "return document.querySelector('[role=dialog]').innerText",
    );
    for (const name of names) expect(offered).toContain(`${name}.vercel.app`);
    await clickWhenEnabled(app, "Trazer 3 apps");
    await waitForText(app, "Concluir", 300_000);
    const states = await wd.execute<Record<string, string>>(
      app.session,
      "return Object.fromEntries([...document.querySelectorAll('[data-bringing]')].map((row) => [row.dataset.bringing, row.dataset.state]))",
    );
    expect(states).toEqual({ agenda: "done", bolos: "done", cafe: "failed" });
    await waitForText(
      app,
      "Já existe uma pasta “cafe” em Documentos/VelartoProjects que não é deste app",
    );
    await clickButton(app, "Concluir");

    for (const name of ["agenda", "bolos"]) {
      const folder = path.join(world.projects, name);
      expect(git(folder, "remote", "get-url", "origin")).toContain(
        `/${t.services.github.login}/${name}`,
      );
      expect(
        JSON.parse(readFileSync(path.join(folder, ".vercel/project.json"), "utf8")).projectId,
      ).toBe(t.services.vercel.project(name)!.id);
      // The app's own lines as creation wrote them; the CLI's short-lived login line is its own.
      expect(ourLines(readFileSync(path.join(folder, ".env.local"), "utf8"))).toEqual(
        ourLines(written[name]!),
      );
      expect(git(folder, "status", "--porcelain")).toBe("");
    }
    // The user's own folder is as it was.
    expect(readFileSync(path.join(foreign, "notas.txt"), "utf8")).toBe("minhas notas\n");
    expect(existsSync(path.join(foreign, ".git"))).toBe(false);
    // The cards say what Vercel serves.
    // Newest first, by when GitHub made each repository.
    await waitForCards(app, ["bolos", "agenda"]);
    for (const name of ["agenda", "bolos"])
      await waitFor(
        `${name}'s live line`,
        async () =>
          (await wd.execute<string | null>(
            app.session,
            `return [...document.querySelectorAll('article')].find((c) => c.querySelector('h3').textContent === arguments[0])?.querySelector('[data-live]')?.dataset.live ?? null`,
            [name],
          )) === "live" || undefined,
        90_000,
      );
  }, 900_000);

  it("deleted for good: GitHub's permission asked once, a failure mid-way, then “Tentar novamente”", async () => {
    const { app, world } = await startWithRealTools(t.services, t.server);
    t.app = app;
    await createApp(app, "bolos");
    const folder = path.join(world.projects, "bolos");
    const full = `${t.services.github.login}/bolos`;
    // GitHub answers the deletion with an error once.
    t.services.github.failNext(`DELETE /repos/${full}`);

    await confirmDeletion(app, "bolos");

    await waitForText(app, "Não deu certo na etapa 3 de 4", 180_000);
    expect(t.services.vercel.project("bolos")).toBeFalsy();
    expect(t.services.github.hasRepository(full)).toBe(true);
    expect(existsSync(folder)).toBe(true);
    await clickButton(app, "Tentar novamente");
    await waitForText(app, "“bolos” foi excluído.", 180_000);
    await waitForCards(app, []);

    expect(t.services.github.hasRepository(full)).toBe(false);
    expect(existsSync(folder)).toBe(false);
    const trashed = path.join(world.home, ".local/share/Trash/files/bolos");
    expect(existsSync(path.join(trashed, "package.json"))).toBe(true);
    // The permission was asked only the first time.
    expect(t.services.github.deviceRequests).toHaveLength(1);
  }, 420_000);

  it.each([
    { login: "kept", asks: 1 },
    // Signed in to GitHub again meanwhile: the new login lacks the permission, which is asked again.
    { login: "signed in again without the permission", asks: 2 },
  ])(
    "a deletion cut short is finished from its card after the app is opened again (login $login)",
    async ({ asks }) => {
      const { app, world } = await startWithRealTools(t.services, t.server);
      t.app = app;
      await createApp(app, "bolos");
      const folder = path.join(world.projects, "bolos");
      const full = `${t.services.github.login}/bolos`;
      t.services.github.failNext(`DELETE /repos/${full}`);
      await confirmDeletion(app, "bolos");
      await waitForText(app, "Não deu certo na etapa 3 de 4", 180_000);

      // Closed with the deletion half-done; the same computer later.
      await app.stop();
      const again = await startApp({
        world,
        tools: ["node", "claude", "x-terminal-emulator"],
        // The world's own login written again: gh's widened one is gone.
        ...(asks === 2 ? { realCli: t.services } : {}),
      });
      t.app = again;
      await waitForText(again, "A exclusão deste app ficou pela metade.", 90_000);
      await clickButton(again, "Concluir exclusão");
      if (asks === 2) {
        const asked = await waitFor(
          "GitHub's device page to be asked for again",
          async () =>
            t.services.github.deviceRequests.find((request) => request.state === "pending"),
          90_000,
        );
        await waitForText(again, asked.userCode, 60_000);
        t.services.github.approveDevice(asked.userCode);
      }
      await waitForText(again, "“bolos” foi excluído.", 180_000);
      await waitForCards(again, []);
      expect(t.services.vercel.project("bolos")).toBeFalsy();
      expect(t.services.github.hasRepository(full)).toBe(false);
      expect(existsSync(folder)).toBe(false);
      expect(existsSync(path.join(world.home, ".local/share/Trash/files/bolos/package.json"))).toBe(
        true,
      );
      // What was found and allowed before the first step is all the finish needs, but a lost permission.
      expect(t.services.github.deviceRequests).toHaveLength(asks);
    },
    420_000,
  );

  it("the host sends to the trash only an app's own folder inside the projects folder", async () => {
    const { app, world } = await startWithRealTools(t.services, t.server);
    t.app = app;
    const outside = path.join(world.home, "Documents", "fora");
    mkdirSync(outside, { recursive: true });
    const inner = path.join(world.projects, "por-link");
    mkdirSync(world.projects, { recursive: true });
    symlinkSync(outside, inner);
    for (const projectDir of [
      outside,
      inner,
      world.projects,
      path.join(world.projects, "..", "fora"),
    ]) {
      const answer = await invoke(app, "move_project_to_trash", { projectDir });
      expect(answer.err, projectDir).toBeTruthy();
    }
    expect(existsSync(outside)).toBe(true);
    expect(existsSync(inner)).toBe(true);
    expect(existsSync(path.join(world.home, ".local/share/Trash/files/fora"))).toBe(false);
  }, 180_000);
});
