// What the cards say Vercel serves, with the real Vercel CLI 60.1.3 against the simulated
// Vercel, and what asking costs: a few runs of the CLI when the user comes back to the window,
// a build followed by itself until it ends, and a failed read that does not end the following.
import { describe, expect, it } from "vitest";
import { versionDay } from "../../ui-core/versions";
import { processesOfWorld, waitFor, type App } from "./harness/app";
import {
  advancePageClock,
  focus,
  liveLines,
  publishedApp,
  publishedApps,
  seedMany,
  waitForLines,
} from "./fixtures/live-cards";
import { seedProjects } from "./fixtures/ready-world";
import { productionOf, realCliTests, startWithRealTools } from "./fixtures/real-cli-app";
import { runAsApp } from "./fixtures/world-tools";
import { REAL_VERCEL_ENTRY } from "./services/world";

const t = realCliTests("live-state");

/** Runs of the CLI that read an app's state: its list of deployments, its live deployment. */
const READS = /^GET api\.vercel\.com\/(?:v6\/deployments\?|v13\/deployments\/)/;
const LIST = "GET api.vercel.com/v6/deployments?";
const reads = () => t.services.vercel.requests.filter((line) => READS.test(line)).length;
const lists = () => t.services.vercel.requests.filter((line) => line.startsWith(LIST)).length;
/** The project a list of deployments was asked for. */
const query = (line: string) => {
  const asked = new URL(`https://${line.slice("GET ".length)}`).searchParams;
  return asked.get("projectId") ?? asked.get("app") ?? "";
};
const pause = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

/** Until no run of the Vercel CLI the app started is under way, two seconds in a row. */
async function cliIdle(app: App): Promise<void> {
  let idleSince = Date.now();
  await waitFor("the app's runs of the Vercel CLI to end", async () => {
    if (processesOfWorld(app.world, REAL_VERCEL_ENTRY).length > 0) idleSince = Date.now();
    return Date.now() - idleSince >= 2_000 ? true : undefined;
  });
}

/** A run of the real CLI in the app's folder, from a terminal. */
async function publish(app: App, folder: string, args: string[]): Promise<void> {
  const ran = await runAsApp(app.world, "vercel", args, folder);
  if (!ran.success) throw new Error(`vercel ${args[0]} failed: ${ran.stderr}`);
}

describe("what the cards say Vercel serves", () => {
  it("twelve apps, one renamed on Vercel: a return asks a few cards in turn, none within a minute of its answer", async () => {
    t.app = (await startWithRealTools(t.services, t.server)).app;
    const app = t.app;
    const names = ["bolos", "tortas", "doces", "salgados", "cafes", "sucos"].flatMap((name) => [
      name,
      `${name}-finos`,
    ]);
    const projects = await publishedApps(app, names);
    // Renamed on Vercel's site: the folder's link still names the project.
    t.services.vercel.renameProject("bolos", "bolos-da-ana");
    await seedMany(app, projects);
    for (const name of names) await waitForLines(app, name, "live");

    // Back at once, several times: every card answered just now.
    const settled = reads();
    for (let n = 0; n < 3; n++) await focus(app);
    await cliIdle(app);
    expect(reads()).toBe(settled);

    // Each return a minute later asks a few cards, those unanswered longest first, each with
    // one list when nothing changed: four returns have asked every card.
    const asked: string[] = [];
    for (let round = 0; round < 4; round++) {
      await advancePageClock(app, 61_000);
      const before = t.services.vercel.requests.length;
      await focus(app);
      await waitFor("the cards asked on return", async () =>
        t.services.vercel.requests.length > before ? true : undefined,
      );
      await cliIdle(app);
      const made = t.services.vercel.requests.slice(before);
      const listed = made.filter((line) => line.startsWith(LIST));
      expect(listed.length).toBeGreaterThan(0);
      expect(listed.length).toBeLessThanOrEqual(4);
      expect(made.filter((line) => READS.test(line))).toEqual(listed);
      asked.push(...listed.map((line) => query(line)));
    }
    expect(new Set(asked).size).toBe(names.length);
    for (const name of names) expect((await liveLines(app))[name]?.kind).toBe("live");
  }, 420_000);

  it("rolled back on Vercel's site: the card names the version that is live", async () => {
    t.app = (await startWithRealTools(t.services, t.server)).app;
    const app = t.app;
    const project = await publishedApp(app, "bolos");
    const first = productionOf(t.services, "bolos")[0]!;
    await publish(app, project.localPath, ["deploy", "--prod", "--yes"]);
    await seedMany(app, [project]);
    expect(await waitForLines(app, "bolos", "live")).toBe("No ar desde agora");

    // Going back changes no deployment: the card sees it when it asks what serves the site,
    // at the latest ten minutes after it last did.
    await publish(app, project.localPath, ["rollback", first.url, "--yes"]);
    await advancePageClock(app, 10 * 60_000);
    await focus(app);
    const label = `No ar: versão de ${versionDay(first.createdAt)}`;
    expect(await waitForLines(app, "bolos", "older")).toBe(label);
    // And so does the first look after a start.
    await seedMany(app, [project]);
    expect(await waitForLines(app, "bolos", "older")).toBe(label);
  }, 300_000);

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
