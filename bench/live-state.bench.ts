// What the cards' live state costs in runs of the real Vercel CLI 60.1.3 (against the simulated
// Vercel) and in their CPU-seconds, with many apps: settling with every card built, each return
// to the window, at rest, and while one deployment builds for ten minutes. The world's vercel
// wrapper is replaced by one that writes, per run, its subcommand, its start and end, and the
// CPU time of its children as the shell accounts for them (`times`).
import { chmodSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { afterAll, it } from "vitest";
import { waitFor, type App } from "../tests/e2e/harness/app";
import { repoRoot } from "../tests/e2e/harness/paths";
import {
  advancePageClock,
  focus,
  liveLines,
  publishedApps,
  seedMany,
  waitForLines,
} from "../tests/e2e/fixtures/live-cards";
import { realCliTests, startWithRealTools } from "../tests/e2e/fixtures/real-cli-app";
import { runAsApp } from "../tests/e2e/fixtures/world-tools";
import { REAL_VERCEL_ENTRY, type RealCliWorld } from "../tests/e2e/services/world";
import { median } from "./median";

const APPS = (process.env.VELARTO_LIVE_APPS ?? "12,30").split(",").map(Number);
/** Real minutes the build is followed from its start before the page's clock says ten. */
const EARLY_MINUTES = Number(process.env.VELARTO_LIVE_EARLY_MINUTES ?? 3);
/** Real minutes the build goes on once it counts as ten minutes old. */
const LATE_MINUTES = Number(process.env.VELARTO_LIVE_LATE_MINUTES ?? 4);
const REST_MS = Number(process.env.VELARTO_LIVE_REST_MS ?? 120_000);
/** How long nothing may run once the build's end was seen. */
const AFTER_MS = Number(process.env.VELARTO_LIVE_AFTER_MS ?? 120_000);
/**
 * The page's clock moved ahead before each return to the window, in seconds: some within a
 * minute of the last ones, most more than a minute apart, over more than ten minutes in all.
 */
const FOCUS_GAPS_S = [0, 30, 61, 20, 61, 61, 45, 61, 61, 61, 61, 61, 61, 61];

const MINUTE = 60_000;
const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

interface Run {
  readonly command: string;
  readonly start: number;
  readonly end: number | null;
  readonly cpu: number;
}

/** Runs the bench itself makes (the apps' folders linked and published from a terminal). */
const OWN = new Set(["link", "deploy"]);

/** The world's vercel replaced by one that records each run in `folder`. */
function countingWrapper(app: App, services: RealCliWorld, folder: string): () => Run[] {
  mkdirSync(folder, { recursive: true });
  const word = (value: string) => `'${value.replace(/'/g, `'\\''`)}'`;
  const file = path.join(app.world.bin, "vercel");
  writeFileSync(
    file,
    [
      "#!/bin/sh",
      ...Object.entries(services.env).map(([name, value]) => `export ${name}=${word(value)}`),
      `log=${word(folder)}/$$-$(date +%s%N)`,
      `printf 'start %s %s\\n' "$(date +%s%3N)" "$1" > "$log"`,
      `/usr/bin/node ${word(REAL_VERCEL_ENTRY)} "$@"`,
      "status=$?",
      `printf 'end %s\\n' "$(date +%s%3N)" >> "$log"`,
      // The shell's own times, then its children's: the CLI and everything it started.
      'times >> "$log"',
      'exit "$status"',
      "",
    ].join("\n"),
  );
  chmodSync(file, 0o755);
  const seconds = (m: string, s: string) => Number(m) * 60 + Number(s);
  return () =>
    readdirSync(folder).flatMap((name): Run[] => {
      const lines = readFileSync(path.join(folder, name), "utf8").split("\n");
      const start = /^start (\d+) ?(.*)$/.exec(lines[0] ?? "");
      if (!start) return [];
      const end = /^end (\d+)$/.exec(lines[1] ?? "");
      const children = /^(\d+)m([\d.]+)s\s+(\d+)m([\d.]+)s/.exec(lines[3] ?? "");
      const cpu = children
        ? seconds(children[1]!, children[2]!) + seconds(children[3]!, children[4]!)
        : 0;
      return [
        { command: start[2] ?? "", start: Number(start[1]), end: end ? Number(end[1]) : null, cpu },
      ];
    });
}

interface Tally {
  runs: number;
  cpu: number;
  commands: string;
}

function tally(runs: readonly Run[]): Tally {
  const by = new Map<string, number>();
  for (const run of runs) by.set(run.command, (by.get(run.command) ?? 0) + 1);
  return {
    runs: runs.length,
    cpu: runs.reduce((sum, run) => sum + run.cpu, 0),
    commands: [...by].map(([command, n]) => `${n} ${command}`).join(", "),
  };
}

const show = ({ runs, cpu }: Tally) => `${runs} / ${cpu.toFixed(1)}`;

interface Figures {
  apps: number;
  settling: Tally;
  settleSeconds: number;
  focuses: { gap: number; tally: Tally }[];
  rest: Tally;
  noticed: { focuses: number; tally: Tally };
  early: number[];
  earlyCpu: number;
  late: { runs: number; minutes: number; cpu: number };
  endSeen: number;
  after: Tally;
}

const results: Figures[] = [];
const t = realCliTests("live-state-bench");

for (const count of APPS) {
  it(
    `live state with ${count} apps: settling, returns, rest, a ten-minute build`,
    async () => {
      t.app = (await startWithRealTools(t.services, t.server)).app;
      const app = t.app;
      const vercel = t.services.vercel;
      const runs = countingWrapper(app, t.services, path.join(app.world.root, "vercel-runs"));
      const appsOnly = () => runs().filter((run) => !OWN.has(run.command));
      const between = (from: number, to = Infinity) =>
        appsOnly().filter((run) => run.start >= from && run.start < to);
      /** Until no run of the app is under way nor started for `ms`. */
      const quiet = (ms: number, timeoutMs = 10 * MINUTE) =>
        waitFor(
          "the app's runs of the CLI to end",
          async () => {
            const all = appsOnly();
            const last = Math.max(0, ...all.map((run) => run.end ?? Infinity));
            return all.every((run) => run.end !== null) && Date.now() - last >= ms
              ? true
              : undefined;
          },
          timeoutMs,
        );

      const names = Array.from(
        { length: count },
        (_, i) => `bolos-${String(i + 1).padStart(2, "0")}`,
      );
      const projects = await publishedApps(app, names);

      // Settling: the main view loaded and scrolled to its end, as a user would.
      const loaded = Date.now();
      await seedMany(app, projects);
      await waitFor(
        "every card to say what is live",
        async () => {
          const lines = await liveLines(app);
          return names.every((name) => lines[name]?.kind === "live") ? true : undefined;
        },
        10 * MINUTE,
      );
      await quiet(5_000);
      const settling = tally(between(loaded));
      const settleSeconds = (Math.max(...between(loaded).map((run) => run.end!)) - loaded) / 1000;

      // Returns to the window, the page's clock moved between them.
      const focuses: Figures["focuses"] = [];
      let last = await advancePageClock(app, 0);
      for (const gap of FOCUS_GAPS_S) {
        const at = await advancePageClock(app, gap * 1000);
        const from = Date.now();
        await focus(app);
        await sleep(1_000);
        await quiet(3_000);
        focuses.push({ gap: (at - last) / 1000, tally: tally(between(from)) });
        last = at;
      }

      // At rest.
      const restFrom = Date.now();
      await sleep(REST_MS);
      const rest = tally(between(restFrom));

      // A publication made from a terminal builds for ten minutes; the user comes back to the
      // window until its card has seen it.
      const target = names[0]!;
      vercel.buildMilliseconds = (EARLY_MINUTES + LATE_MINUTES) * MINUTE;
      const outside = runAsApp(
        app.world,
        "vercel",
        ["deploy", "--prod", "--yes"],
        projects[0]!.localPath,
      );
      const building = await waitFor("the deployment to build", async () =>
        vercel.deploymentsOf(target).find((d) => d.state === "BUILDING"),
      );
      vercel.buildMilliseconds = 1500;
      const noticeFrom = Date.now();
      let noticeFocuses = 0;
      await waitFor(
        `${target}'s card to see the build`,
        async () => {
          await advancePageClock(app, 61_000);
          await focus(app);
          noticeFocuses += 1;
          await sleep(1_000);
          await quiet(3_000);
          return (await liveLines(app))[target]?.kind === "publishing" ? true : undefined;
        },
        10 * MINUTE,
      );
      const noticed = { focuses: noticeFocuses, tally: tally(between(noticeFrom)) };

      const followed = Date.now();
      await sleep(EARLY_MINUTES * MINUTE);
      const early = Array.from(
        { length: EARLY_MINUTES },
        (_, m) => between(followed + m * MINUTE, followed + (m + 1) * MINUTE).length,
      );
      const earlyCpu = tally(between(followed, followed + EARLY_MINUTES * MINUTE)).cpu;
      // Ten minutes of building on the page's clock, the rest of the build in real time.
      const lateFrom = Date.now();
      if (EARLY_MINUTES < 10) await advancePageClock(app, (10 - EARLY_MINUTES) * MINUTE + 10_000);
      await waitFor(
        "the build to end on Vercel",
        async () => (building.state !== "BUILDING" ? true : undefined),
        (LATE_MINUTES + 5) * MINUTE,
      );
      const ended = building.readyAt ?? Date.now();
      const lateRuns = tally(between(lateFrom, ended));
      await waitForLines(app, target, "live", 10 * MINUTE);
      const endSeen = (Date.now() - ended) / 1000;
      await quiet(1_000);
      const afterFrom = Date.now();
      await sleep(AFTER_MS);
      const after = tally(between(afterFrom));
      if (!(await outside).success) throw new Error("the deployment from a terminal failed");

      results.push({
        apps: count,
        settling,
        settleSeconds,
        focuses,
        rest,
        noticed,
        early,
        earlyCpu: earlyCpu,
        late: { runs: lateRuns.runs, minutes: (ended - lateFrom) / MINUTE, cpu: lateRuns.cpu },
        endSeen,
        after,
      });
    },
    60 * MINUTE,
  );
}

afterAll(() => {
  if (results.length === 0) return;
  const row = (label: string, cell: (f: Figures) => string, today: string) =>
    `| ${label} | ${results.map(cell).join(" | ")} | ${today} |`;
  const within = (f: Figures) => f.focuses.filter((x) => x.gap < 60).map((x) => x.tally);
  const beyond = (f: Figures) => f.focuses.filter((x) => x.gap >= 60).map((x) => x.tally);
  const range = (tallies: Tally[], pick: (x: Tally) => number, digits = 0) => {
    const values = tallies.map(pick);
    return `${Math.min(...values).toFixed(digits)}–${Math.max(...values).toFixed(digits)} (median ${median(values).toFixed(digits)})`;
  };
  const lines = [
    "Live state: runs of the Vercel CLI 60.1.3 / their CPU-seconds",
    "",
    `| | ${results.map((f) => `${f.apps} apps`).join(" | ")} | before (12 apps) |`,
    `|---|${results.map(() => "---|").join("")}---|`,
    row("settling (all cards built)", (f) => show(f.settling), "27 / 45.5"),
    row(
      "a return less than 60 s after the one before: runs",
      (f) => range(within(f), (x) => x.runs),
      "24",
    ),
    row(
      "a return 60 s or more after the one before: runs",
      (f) => range(beyond(f), (x) => x.runs),
      "24",
    ),
    row(
      "a return 60 s or more after the one before: CPU-s",
      (f) => range(beyond(f), (x) => x.cpu, 1),
      "39–42",
    ),
    row(`at rest (${REST_MS / 1000} s)`, (f) => show(f.rest), "0"),
    row(
      "returns until a build from a terminal shows",
      (f) => `${f.noticed.focuses} (${show(f.noticed.tally)})`,
      "1 (24 runs)",
    ),
    row(
      "building, runs in minutes 1, 2, 3…",
      (f) => `${f.early.join(", ")} (${f.earlyCpu.toFixed(1)} CPU-s)`,
      "16 a minute",
    ),
    row(
      "building after 10 minutes, runs a minute",
      (f) =>
        `${(f.late.runs / f.late.minutes).toFixed(2)} (${f.late.runs} in ${f.late.minutes.toFixed(1)} min)`,
      "16",
    ),
    row("the build's end shown after (s)", (f) => f.endSeen.toFixed(0), "≤ 7.5"),
    row(`then, for ${AFTER_MS / 1000} s`, (f) => show(f.after), "0"),
    "",
    ...results.flatMap((f) => [
      `${f.apps} apps: settled in ${f.settleSeconds.toFixed(0)} s (${f.settling.commands}); returns:`,
      ...f.focuses.map(
        ({ gap, tally: x }) =>
          `  +${gap.toFixed(0)} s: ${show(x)}${x.commands ? ` (${x.commands})` : ""}`,
      ),
    ]),
  ];
  console.log(lines.join("\n"));
  mkdirSync(path.join(repoRoot, "bench/out"), { recursive: true });
  writeFileSync(path.join(repoRoot, "bench/out/live-state.txt"), lines.join("\n") + "\n");
});
