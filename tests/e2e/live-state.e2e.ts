// What the cards say Vercel serves, with the real Vercel CLI 60.1.3 against the simulated
// Vercel, and what asking costs: a few runs of the CLI when the user comes back to the window,
// a build followed by itself until it ends, and a failed read that does not end the following.
import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { describe, expect, it } from "vitest";
import { waitFor, type App } from "./harness/app";
import * as wd from "./harness/webdriver";
import {
  scrollUntilCards,
  seedProjects,
  waitForText,
  type StoredProject,
} from "./fixtures/ready-world";
import { realCliTests, startWithRealTools } from "./fixtures/real-cli-app";
import { runAsApp } from "./fixtures/world-tools";

const t = realCliTests("live-state");

/** Runs of the CLI that read an app's state: its list of deployments, its live deployment. */
const READS = /^GET api\.vercel\.com\/(?:v6\/deployments\?|v13\/deployments\/)/;
const reads = () => t.services.vercel.requests.filter((line) => READS.test(line)).length;
const lists = () =>
  t.services.vercel.requests.filter((line) => line.startsWith("GET api.vercel.com/v6/deployments?"))
    .length;

/** A plain site linked to its Vercel project and published once, outside the app. */
async function publishedApp(app: App, name: string): Promise<StoredProject> {
  const folder = path.join(app.world.projects, name);
  mkdirSync(folder, { recursive: true });
  writeFileSync(path.join(folder, "index.html"), `<h1>${name}</h1>\n`);
  for (const args of [
    ["link", "--yes", "--project", name],
    ["deploy", "--prod", "--yes"],
  ]) {
    const ran = await runAsApp(app.world, "vercel", args, folder);
    if (!ran.success) throw new Error(`vercel ${args[0]} failed: ${ran.stderr}`);
  }
  return {
    id: name,
    name,
    vercelUrl: `https://${name}.vercel.app`,
    localPath: folder,
    apiKey: "pk_live_1",
    createdAt: new Date().toISOString(),
  };
}

/** Stores the apps as an earlier session would have, reloads, and scrolls until all are built. */
async function seedMany(app: App, projects: StoredProject[]): Promise<void> {
  await wd.execute(
    app.session,
    "localStorage.setItem('velarto:projects', JSON.stringify(arguments[0]))",
    [projects],
  );
  await wd.refresh(app.session);
  await waitForText(app, "Pronto para criar", 90_000);
  await scrollUntilCards(app, projects.length);
}

/** Every card's line about what Vercel serves, by app name. */
function liveLines(app: App): Promise<Record<string, { kind: string; text: string } | null>> {
  return wd.execute(
    app.session,
    `return Object.fromEntries([...document.querySelectorAll('article')].map((card) => {
       const line = card.querySelector('[data-live]');
       return [card.querySelector('h3').textContent,
               line ? { kind: line.dataset.live, text: line.textContent } : null];
     }))`,
  );
}

async function waitForLines(app: App, name: string, kind: string, timeoutMs = 90_000) {
  return waitFor(
    `${name}'s card to say "${kind}"`,
    async () => {
      const line = (await liveLines(app))[name];
      return line?.kind === kind ? line.text : undefined;
    },
    timeoutMs,
  );
}

const focus = (app: App) => wd.execute(app.session, "window.dispatchEvent(new Event('focus'))");
const pause = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

describe("what the cards say Vercel serves", () => {
  it("several apps, one renamed on Vercel: a return to the window asks a few, and none within a minute", async () => {
    t.app = (await startWithRealTools(t.services, t.server)).app;
    const names = ["bolos", "tortas", "doces", "salgados", "cafes", "sucos"];
    const projects: StoredProject[] = [];
    for (const name of names) projects.push(await publishedApp(t.app, name));
    // Renamed on Vercel's site: the folder's link still names the project.
    t.services.vercel.renameProject("bolos", "bolos-da-ana");
    await seedMany(t.app, projects);
    for (const name of names) await waitForLines(t.app, name, "live");

    // Back at once, several times: every card answered just now.
    const settled = reads();
    for (let n = 0; n < 3; n++) await focus(t.app);
    await pause(5_000);
    expect(reads()).toBe(settled);

    // A minute later each return asks a few cards, each with one list when nothing changed.
    await pause(61_000);
    const before = lists();
    await focus(t.app);
    await waitFor("the cards asked on return", async () => (lists() > before ? true : undefined));
    await pause(15_000);
    expect(lists() - before).toBeGreaterThan(0);
    expect(lists() - before).toBeLessThanOrEqual(4);
    expect(reads() - settled).toBe(lists() - before);
    for (const name of names) expect((await liveLines(t.app))[name]?.kind).toBe("live");
  }, 420_000);

  it("a build canceled on Vercel's site, and a failed read on the way: the card follows it to its end by itself", async () => {
    t.app = (await startWithRealTools(t.services, t.server)).app;
    const vercel = t.services.vercel;
    const project = await publishedApp(t.app, "bolos");
    // A publication made outside the app (from a terminal) that stays building.
    vercel.buildMilliseconds = 30 * 60_000;
    const outside = runAsApp(
      t.app.world,
      "vercel",
      ["deploy", "--prod", "--yes"],
      project.localPath,
    );
    const building = await waitFor("the new deployment to build", async () =>
      vercel.deploymentsOf("bolos").find((d) => d.state === "BUILDING"),
    );
    vercel.buildMilliseconds = 1500;

    await seedProjects(t.app, [project]);
    expect(await waitForLines(t.app, "bolos", "publishing")).toBe("Publicando...");

    // Vercel cannot be read for a while: the card keeps saying so and asks again later.
    vercel.outage = /^GET api\.vercel\.com\/v6\/deployments\?/;
    const failedFrom = lists();
    await waitFor(
      "two failed reads",
      async () => (lists() >= failedFrom + 2 ? true : undefined),
      90_000,
    );
    vercel.outage = null;
    expect((await liveLines(t.app))["bolos"]?.kind).toBe("publishing");

    vercel.cancel(building.id);
    expect(await waitForLines(t.app, "bolos", "stopped", 180_000)).toBe(
      "A última publicação foi cancelada. O site continua no ar com a versão anterior.",
    );
    expect((await outside).success).toBe(false);
    // Ended: nobody asks Vercel any more, whatever the time.
    const ended = reads();
    await pause(45_000);
    expect(reads()).toBe(ended);
  }, 420_000);
});
