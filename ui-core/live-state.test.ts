import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ProjectRecord } from "./store";
import type { LiveRead, LiveReadOptions, LiveState } from "./versions";

vi.mock("./versions", async (original) => ({
  ...(await original<typeof import("./versions")>()),
  readLiveState: vi.fn(),
}));

import {
  FOCUS_RUNS,
  LONG_BUILD_MS,
  publicationUnderway,
  resetLiveStates,
  RUNS_PER_MINUTE,
  watchLiveState,
  windowFocused,
} from "./live-state";
import { readLiveState } from "./versions";

const project = (n: number): ProjectRecord => ({
  id: `p${n}`,
  name: `app-${n}`,
  vercelUrl: `https://app-${n}.vercel.app`,
  localPath: `/home/ana/Documents/VelartoProjects/app-${n}`,
  apiKey: "k",
  createdAt: "2026-12-01T10:00:00.000Z",
});

const LIVE: LiveState = { kind: "live", since: 1 };
const PUBLISHING: LiveState = { kind: "publishing" };

/** What Vercel says next of each app (by id); a read costs what the real one costs. */
let says: Map<string, LiveState | null>;
/** Apps whose list of deployments changed since their last read: the read asks what serves. */
let changed: Set<string>;
let runs: { id: string; at: number; runs: number }[];

function answer(id: string, options: LiveReadOptions): LiveRead | null {
  const state = says.has(id) ? says.get(id)! : LIVE;
  if (state === null) {
    runs.push({ id, at: Date.now(), runs: 1 });
    return null;
  }
  const cost = state.kind === "publishing" || (options.known && !changed.has(id)) ? 1 : 2;
  runs.push({ id, at: Date.now(), runs: cost });
  return {
    state,
    settled: null,
    live: { url: `https://${id}-x.vercel.app`, createdAt: 1 },
    listed: state.kind,
    runs: cost,
  };
}

const total = (from = 0) =>
  runs.filter((run) => run.at >= from).reduce((sum, run) => sum + run.runs, 0);

async function pass(ms: number) {
  await vi.advanceTimersByTimeAsync(ms);
}

let stops: (() => void)[];
let seen: Map<string, LiveState[]>;

function watch(n: number) {
  const record = project(n);
  seen.set(record.id, []);
  stops.push(watchLiveState(record, true, (state) => seen.get(record.id)!.push(state)));
}

beforeEach(() => {
  vi.useFakeTimers();
  resetLiveStates();
  says = new Map();
  changed = new Set();
  runs = [];
  stops = [];
  seen = new Map();
  vi.mocked(readLiveState).mockImplementation(async (record, options = {}) =>
    answer(record.id, options),
  );
});

afterEach(() => {
  for (const stop of stops) stop();
  vi.useRealTimers();
});

describe("the cards' live state", () => {
  it("twelve cards: each asked once on appearance, then a return costs at most the focus runs", async () => {
    for (let n = 1; n <= 12; n++) watch(n);
    await pass(0);
    expect(runs.map((run) => run.id)).toHaveLength(12);
    const settled = total();
    expect(settled).toBe(24);

    // Back within a minute of their answers: nobody is asked.
    await pass(30_000);
    await windowFocused();
    expect(total()).toBe(settled);

    for (let round = 0; round < 4; round++) {
      await pass(61_000);
      const before = total();
      await windowFocused();
      await pass(0);
      expect(total() - before).toBeGreaterThan(0);
      expect(total() - before).toBeLessThanOrEqual(FOCUS_RUNS);
    }
    // The returns took turns: the longest unanswered cards first, so all were asked again.
    expect(new Set(runs.slice(12).map((run) => run.id)).size).toBe(12);
  });

  it("a return costs no more than its runs when every list changed meanwhile", async () => {
    for (let n = 1; n <= 12; n++) watch(n);
    await pass(0);
    for (let n = 1; n <= 12; n++) changed.add(`p${n}`);
    for (let round = 0; round < 3; round++) {
      await pass(61_000);
      const before = total();
      await windowFocused();
      await pass(0);
      expect(total() - before).toBeGreaterThan(0);
      expect(total() - before).toBeLessThanOrEqual(FOCUS_RUNS);
    }
  });

  it("nothing runs at rest", async () => {
    for (let n = 1; n <= 3; n++) watch(n);
    await pass(0);
    const settled = runs.length;
    await pass(60 * 60_000);
    expect(runs.length).toBe(settled);
  });

  it("a build is followed less and less often, within the bound, and no longer once it ends", async () => {
    says.set("p1", PUBLISHING);
    says.set("p2", PUBLISHING);
    watch(1);
    watch(2);
    await pass(0);
    for (let minute = 0; minute < 9; minute++) {
      const start = Date.now();
      await pass(60_000);
      expect(total(start)).toBeLessThanOrEqual(RUNS_PER_MINUTE);
    }
    // After ten minutes of building, a look every two minutes or less often.
    await pass(LONG_BUILD_MS - 9 * 60_000);
    const late = Date.now();
    await pass(10 * 60_000);
    expect(runs.filter((run) => run.at >= late && run.id === "p1").length).toBeLessThanOrEqual(5);

    says.set("p1", { kind: "stopped", why: "canceled", since: 1 });
    says.set("p2", LIVE);
    await pass(3 * 60_000);
    expect(seen.get("p1")!.at(-1)).toMatchObject({ kind: "stopped" });
    expect(seen.get("p2")!.at(-1)).toEqual(LIVE);
    const ended = runs.length;
    await pass(30 * 60_000);
    expect(runs.length).toBe(ended);
  });

  it("a failed read during a build is retried until the build's end is seen", async () => {
    says.set("p1", PUBLISHING);
    watch(1);
    await pass(0);
    says.set("p1", null);
    await pass(10 * 60_000);
    const failedReads = runs.length;
    expect(failedReads).toBeGreaterThan(4);
    says.set("p1", LIVE);
    await pass(5 * 60_000);
    expect(seen.get("p1")!.at(-1)).toEqual(LIVE);
    const ended = runs.length;
    await pass(30 * 60_000);
    expect(runs.length).toBe(ended);
  });

  it("a failed read at rest is tried a few times, then waits for the next return", async () => {
    says.set("p1", null);
    watch(1);
    await pass(30 * 60_000);
    expect(runs.length).toBe(4);
    says.set("p1", LIVE);
    await windowFocused();
    await pass(0);
    expect(seen.get("p1")).toEqual([LIVE]);
  });

  it("a card that comes back while its build runs is followed again", async () => {
    says.set("p1", PUBLISHING);
    watch(1);
    await pass(0);
    stops.pop()!();
    await pass(60_000);
    const away = runs.length;
    says.set("p1", LIVE);
    watch(1);
    expect(seen.get("p1")![0]).toEqual(PUBLISHING);
    await pass(0);
    expect(runs.length).toBe(away + 1);
    expect(seen.get("p1")!.at(-1)).toEqual(LIVE);
  });

  it("the app's own publication is followed from the moment Vercel holds it, to its end", async () => {
    watch(1);
    await pass(61_000);
    const before = runs.length;
    // Not listed yet at the first look: looked at again until it is.
    publicationUnderway("p1");
    await pass(0);
    expect(runs.length).toBe(before + 1);
    says.set("p1", PUBLISHING);
    await pass(5_000);
    expect(seen.get("p1")!.at(-1)).toEqual(PUBLISHING);
    says.set("p1", LIVE);
    await pass(10_000);
    expect(seen.get("p1")!.at(-1)).toEqual(LIVE);
    const ended = runs.length;
    await pass(10 * 60_000);
    expect(runs.length).toBe(ended);
  });
});
