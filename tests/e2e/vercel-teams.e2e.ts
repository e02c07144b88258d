// An account that belongs to more than one Vercel team, in the real window with the real gh
// 2.23, Vercel CLI 60.1.3 and git against the simulated GitHub and Vercel: creating (where the
// app goes, and the choice of a team the user owns), publishing and going back while the CLI's
// current team is another one that holds a project of the same name, and bringing an app back
// onto a new computer whose CLI points at that other team. The other team's project is never
// touched.
import { readFileSync } from "node:fs";
import path from "node:path";
import { describe, expect, it } from "vitest";
import { waitFor, type App, type World } from "./harness/app";
import * as wd from "./harness/webdriver";
import {
  clickButton,
  clickWhenEnabled,
  publishFromCard,
  waitForPublication,
  waitForText,
} from "./fixtures/ready-world";
import { goBackToRow, openVersions, publishEdit } from "./fixtures/versions-dialog";
import {
  editApp,
  git,
  realCliTests,
  createApp,
  startWithRealTools,
  waitForDialogsToClose,
} from "./fixtures/real-cli-app";
import { setVercelCurrentTeam } from "./services/world";
import type { VercelProject } from "./services/vercel";

const t = realCliTests("vercel-teams");

/** What the folder's .vercel/project.json says. */
function linkOf(world: World, name: string): { projectId: string; orgId: string } {
  return JSON.parse(
    readFileSync(path.join(world.projects, name, ".vercel", "project.json"), "utf8"),
  ) as { projectId: string; orgId: string };
}

/** The stored record of an app, as the page keeps it. */
async function stored(app: App, name: string): Promise<Record<string, unknown>> {
  const list = await wd.execute<Record<string, unknown>[]>(
    app.session,
    "return JSON.parse(localStorage.getItem('velarto:projects'))",
  );
  return list.find((record) => record.name === name) ?? {};
}

/** What a project holds, to show later that nothing of it changed. */
function snapshot(project: VercelProject) {
  return {
    env: project.env.map((variable) => `${variable.key}=${variable.value}`),
    git: project.git?.repository ?? null,
    updatedAt: project.updatedAt,
  };
}

/** Another team's project of the same name as an app: deployed from a repository of its own. */
async function sameNameElsewhere(name: string, teamId: string): Promise<VercelProject> {
  return t.services.vercel.seedProject(name, {
    repository: `cliente-acme/${name}`,
    env: { NEXT_PUBLIC_PROJECT_KEY: "pk_do_cliente", NEXT_PUBLIC_API_URL: "https://cliente" },
    sha: "c1e47e0000000000000000000000000000000000",
    teamId,
  });
}

describe("an account in more than one Vercel team", () => {
  it("creates in the personal team whatever the CLI's team, and in a team the user owns when chosen", async () => {
    const { vercel } = t.services;
    const client = vercel.addTeam({ slug: "cliente-acme", name: "Cliente Acme", role: "MEMBER" });
    const agency = vercel.addTeam({ slug: "minha-agencia", name: "Minha Agência", role: "OWNER" });
    const { app, world } = await startWithRealTools(t.services, t.server);
    t.app = app;
    // The user last ran `vercel switch` to the client's team.
    setVercelCurrentTeam(world, client.id);

    await clickButton(app, "Criar Novo Aplicativo");
    await waitForText(app, "Será criado na sua conta pessoal da Vercel.", 90_000);
    // Only the teams the user owns are offered: the personal one and the agency.
    const offered = await wd.execute<string[]>(
      app.session,
      "return [...document.querySelectorAll('[role=dialog] select option')].map((o) => o.textContent)",
    );
    expect(offered).toEqual(["Sua conta pessoal", "Time “Minha Agência”"]);
    await clickButton(app, "Cancelar");
    await waitForDialogsToClose(app);

    await createApp(app, "loja");
    expect(vercel.project("loja")).toBeDefined();
    expect(vercel.projectsIn(client.id)).toEqual([]);
    expect(linkOf(world, "loja")).toMatchObject({
      projectId: vercel.project("loja")!.id,
      orgId: vercel.team.id,
    });
    expect(await stored(app, "loja")).toMatchObject({
      vercelProjectId: vercel.project("loja")!.id,
      vercelTeamId: vercel.team.id,
    });

    // Now with the CLI back on the personal team, the agency chosen for the next app.
    setVercelCurrentTeam(world, vercel.team.id);
    await clickButton(app, "Criar Novo Aplicativo");
    await waitFor(
      "the team choice",
      () => wd.find(app.session, { css: "[role=dialog] select" }),
      90_000,
    );
    await wd.execute(
      app.session,
      "const s = document.querySelector('[role=dialog] select'); s.value = arguments[0]; s.dispatchEvent(new Event('change', { bubbles: true }))",
      [agency.id],
    );
    await waitForText(app, "Será criado no time “Minha Agência” da Vercel.");
    const field = await wd.find(app.session, { css: "input[placeholder='vistoria-imoveis']" });
    await wd.typeInto(app.session, field, "agenda");
    await clickWhenEnabled(app, "Criar e Publicar");
    await waitForPublication(app, "agenda", "Publicado agora", 180_000);
    await waitForDialogsToClose(app);
    expect(vercel.project("agenda", agency.id)).toBeDefined();
    expect(vercel.project("agenda")).toBeUndefined();
    expect(linkOf(world, "agenda").orgId).toBe(agency.id);
    expect(
      vercel
        .project("agenda", agency.id)!
        .env.map((variable) => variable.key)
        .sort(),
    ).toEqual(["NEXT_PUBLIC_API_URL", "NEXT_PUBLIC_PROJECT_KEY"]);
    // Remembered: the next dialog offers the agency first.
    await clickButton(app, "Criar Novo Aplicativo");
    await waitForText(app, "Será criado no time “Minha Agência” da Vercel.", 90_000);
    await clickButton(app, "Cancelar");
    await waitForDialogsToClose(app);

    // The user leaves the agency: publishing names it, before anything reaches GitHub.
    vercel.removeMembership(agency.id);
    const full = `${t.services.github.login}/agenda`;
    const commits = await t.services.github.commits(full);
    editApp(path.join(world.projects, "agenda"), "horários");
    await waitForPublication(app, "agenda", "Alterações não publicadas");
    await publishFromCard(app, "agenda");
    await waitForText(
      app,
      "A conta da Vercel conectada não alcança o time “Minha Agência”, onde está este app",
      120_000,
    );
    expect(await t.services.github.commits(full)).toEqual(commits);
    expect(vercel.deploymentsOf("agenda", agency.id)).toHaveLength(1);
  }, 600_000);

  it("publishes and goes back in the app's team while the CLI is on another that has a project of the same name", async () => {
    const { vercel } = t.services;
    const client = vercel.addTeam({ slug: "cliente-acme", name: "Cliente Acme", role: "MEMBER" });
    const { app, world } = await startWithRealTools(t.services, t.server);
    t.app = app;
    const name = "doceria";
    const folder = path.join(world.projects, name);
    await createApp(app, name);
    const [created] = vercel.deploymentsOf(name);

    const theirs = await sameNameElsewhere(name, client.id);
    const before = snapshot(theirs);
    const theirDeployments = vercel.deploymentsOf(name, client.id).map((d) => d.id);
    setVercelCurrentTeam(world, client.id);

    await publishEdit(app, name, folder, "bolo de cenoura");
    const ours = vercel.deploymentsOf(name);
    expect(ours).toHaveLength(2);
    expect(vercel.servedBy(`${name}.vercel.app`)?.id).toBe(ours[1]!.id);

    // The previous version: Vercel's rollback in the app's own team.
    await openVersions(app, 2);
    await goBackToRow(app, 1);
    await waitForText(app, "voltou ao ar na hora, pela Vercel", 180_000);
    await clickButton(app, "Concluir");
    await waitForDialogsToClose(app);
    expect(vercel.servedBy(`${name}.vercel.app`)?.id).toBe(created!.id);
    expect(vercel.deploymentsOf(name)).toHaveLength(2);
    expect(git(folder, "status", "--porcelain")).toBe("");

    // The client's project is as it was.
    expect(vercel.deploymentsOf(name, client.id).map((d) => d.id)).toEqual(theirDeployments);
    expect(snapshot(vercel.project(name, client.id)!)).toEqual(before);
  }, 600_000);

  it("brings an app back from the personal team while the CLI is on a team with a project of the same name", async () => {
    const { vercel } = t.services;
    const client = vercel.addTeam({ slug: "cliente-acme", name: "Cliente Acme", role: "MEMBER" });
    const first = await startWithRealTools(t.services, t.server);
    t.app = first.app;
    const name = "cardapio";
    await createApp(first.app, name);
    const written = readFileSync(path.join(first.world.projects, name, ".env.local"), "utf8");
    await first.app.stop();

    const theirs = await sameNameElsewhere(name, client.id);
    const before = snapshot(theirs);
    const theirDeployments = vercel.deploymentsOf(name, client.id).map((d) => d.id);

    // A new computer whose CLI was last switched to the client's team.
    const { app, world } = await startWithRealTools(t.services, t.server);
    t.app = app;
    setVercelCurrentTeam(world, client.id);
    await waitForText(app, "Nenhum aplicativo criado ainda");
    await wd.click(
      app.session,
      await wd.find(app.session, { css: "button[data-action='bring-back']" }),
    );
    await clickWhenEnabled(app, "Trazer 1 app", 90_000);
    await waitForText(app, "Concluir", 300_000);
    const state = await wd.execute<string | null>(
      app.session,
      "return document.querySelector('[data-bringing]')?.dataset.state ?? null",
    );
    expect(state).toBe("done");
    await clickButton(app, "Concluir");

    expect(linkOf(world, name)).toMatchObject({
      projectId: vercel.project(name)!.id,
      orgId: vercel.team.id,
    });
    const env = readFileSync(path.join(world.projects, name, ".env.local"), "utf8");
    expect(env).toContain(
      written.split("\n").find((line) => line.startsWith("NEXT_PUBLIC_PROJECT_KEY="))!,
    );
    expect(env).not.toContain("pk_do_cliente");
    expect(await stored(app, name)).toMatchObject({
      vercelUrl: `https://${name}.vercel.app`,
      vercelProjectId: vercel.project(name)!.id,
      vercelTeamId: vercel.team.id,
    });
    // Nothing of the client's project was read into the folder, linked or changed.
    expect(
      vercel.requests.filter((line) => line.includes(theirs.id) && !line.startsWith("GET")),
    ).toEqual([]);
    expect(vercel.requests.filter((line) => line.includes(`/v3/env/pull/${theirs.id}`))).toEqual(
      [],
    );
    expect(vercel.deploymentsOf(name, client.id).map((d) => d.id)).toEqual(theirDeployments);
    expect(snapshot(vercel.project(name, client.id)!)).toEqual(before);
  }, 600_000);
});
