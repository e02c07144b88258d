// What the cards say Vercel serves, looked at by one scheduler for every card. Each run of the
// Vercel CLI starts Node.js (1.5–2 CPU-seconds) and calls the user's account, and the user
// comes back to this window many times an hour; so a card is asked when it appears, after
// the app changed it, and on return only when its last answer is a minute old, a few cards per
// return; while a publication builds it is followed, less and less often, until it ends.
import type { ProjectRecord } from "./store";
import { isSettling, readLiveState, type LiveFacts, type LiveState } from "./versions";

/** Runs of the Vercel CLI one return to the window may start, whatever the number of apps. */
export const FOCUS_RUNS = 4;
/** A card answered this recently is not asked again when the window is focused. */
export const FRESH_MS = 60_000;
/** Runs of the Vercel CLI per minute for following builds and retrying, all cards together. */
export const RUNS_PER_MINUTE = 15;
/** Waits between looks at a build, the last one repeated; slower once it builds this long. */
export const BUILD_WAITS_MS = [5_000, 10_000, 20_000, 30_000] as const;
export const LONG_BUILD_MS = 10 * 60_000;
export const LONG_BUILD_WAIT_MS = 2 * 60_000;
/** Waits before a failed read is tried again, the last one repeated while a build runs. */
export const RETRY_WAITS_MS = [5_000, 15_000, 45_000, 120_000, 300_000] as const;
// The most runs of the CLI one read of a card takes: its list, then what serves the site.
const READ_RUNS = 2;
// A card at rest retries this many times, then waits for the user's next return.
const RETRIES_AT_REST = 3;
// What served the site is asked again at least this often, even when the list is unchanged
// (a rollback made on Vercel's own site changes no deployment).
const LIVE_KEPT_MS = 10 * 60_000;

export type LiveListener = (state: LiveState) => void;
export type SettledListener = (record: ProjectRecord) => void;

interface Card {
  project: ProjectRecord;
  connected: boolean;
  readonly listeners: Set<LiveListener>;
  readonly settledListeners: Set<SettledListener>;
  state: LiveState | null;
  answeredAt: number | null;
  reading: boolean;
  /** Asked while a read ran: read again when it ends, fully. */
  again: boolean;
  timer: ReturnType<typeof setTimeout> | undefined;
  buildSince: number | null;
  buildLooks: number;
  failures: number;
  known: { live: LiveFacts; listed: string; at: number } | null;
  /** The ids and states of the last list read. */
  listed: string | null;
  /** The app itself is deploying: followed at the build's pace until Vercel lists it, or then. */
  expectedUntil: number;
}

const cards = new Map<string, Card>();
/** When each recent run of the CLI started, for the per-minute bound. */
let recentRuns: number[] = [];
let focusListening = false;

function runsInLastMinute(now: number): number {
  recentRuns = recentRuns.filter((at) => now - at < 60_000);
  return recentRuns.length;
}

function notify(card: Card): void {
  if (card.state === null) return;
  for (const listener of card.listeners) listener(card.state);
}

function watched(card: Card): boolean {
  return card.listeners.size > 0 && card.connected;
}

function later(card: Card, wait: number): void {
  clearTimeout(card.timer);
  card.timer = setTimeout(() => {
    card.timer = undefined;
    followUp(card);
  }, wait);
}

/** A look that nobody asked for right now (a build, a retry): within the per-minute bound. */
function followUp(card: Card): void {
  if (!watched(card)) return;
  const now = Date.now();
  if (runsInLastMinute(now) + 2 > RUNS_PER_MINUTE) {
    const oldest = recentRuns[0] ?? now;
    later(card, Math.max(1_000, 60_000 - (now - oldest)));
    return;
  }
  void read(card, false);
}

function nextWait(card: Card, now: number): number | null {
  if (card.state !== null && isSettling(card.state)) card.expectedUntil = 0;
  else if (card.expectedUntil > now) return BUILD_WAITS_MS[0];
  if (card.state !== null && isSettling(card.state)) {
    card.buildSince ??= now;
    const wait =
      now - card.buildSince >= LONG_BUILD_MS
        ? LONG_BUILD_WAIT_MS
        : BUILD_WAITS_MS[Math.min(card.buildLooks, BUILD_WAITS_MS.length - 1)]!;
    card.buildLooks += 1;
    return wait;
  }
  card.buildSince = null;
  card.buildLooks = 0;
  return null;
}

/** What served the site at the last read, if it may be trusted without asking again. */
function knownFor(card: Card, now: number, full: boolean): Card["known"] {
  return !full && card.known && now - card.known.at < LIVE_KEPT_MS ? card.known : null;
}

async function read(card: Card, full: boolean): Promise<number> {
  if (card.reading) {
    card.again = true;
    return 0;
  }
  card.reading = true;
  clearTimeout(card.timer);
  card.timer = undefined;
  const started = Date.now();
  const known = knownFor(card, started, full);
  const answer = await readLiveState(card.project, { known });
  const now = Date.now();
  card.reading = false;
  recentRuns.push(...Array.from({ length: answer?.runs ?? 1 }, () => started));
  if (answer === null) {
    card.failures += 1;
    // Never silent: a build keeps being followed; a card at rest tries a few times more.
    const building = card.state !== null && isSettling(card.state);
    if (card.again) {
      card.again = false;
      void read(card, true);
    } else if (building || card.failures <= RETRIES_AT_REST) {
      later(card, RETRY_WAITS_MS[Math.min(card.failures - 1, RETRY_WAITS_MS.length - 1)]!);
    }
    return 2;
  }
  card.failures = 0;
  card.answeredAt = now;
  // The deployment the app started is listed (whatever became of it): no more waiting for it.
  if (card.listed !== null && card.listed !== answer.listed) card.expectedUntil = 0;
  card.listed = answer.listed;
  card.state = answer.state;
  if (answer.live !== null) {
    const fresh = answer.runs > 1 || card.known === null;
    card.known = { live: answer.live, listed: answer.listed, at: fresh ? now : card.known!.at };
  }
  notify(card);
  if (answer.settled) {
    card.project = answer.settled;
    for (const listener of card.settledListeners) listener(answer.settled);
  }
  if (card.again) {
    card.again = false;
    void read(card, true);
    return answer.runs;
  }
  const wait = nextWait(card, now);
  if (wait !== null) later(card, wait);
  return answer.runs;
}

/** The cards to ask on a return to the window, longest unanswered first, within its runs. */
async function onFocus(): Promise<void> {
  const now = Date.now();
  const due = [...cards.values()]
    .filter(
      (card) =>
        watched(card) &&
        !card.reading &&
        card.timer === undefined &&
        (card.answeredAt === null || now - card.answeredAt >= FRESH_MS),
    )
    .sort((a, b) => (a.answeredAt ?? 0) - (b.answeredAt ?? 0));
  let left = FOCUS_RUNS;
  // Two at a time. A read costs one run when its list is unchanged and two otherwise, which is
  // known only once the list is read: each holds two runs while it reads and gives back what
  // it did not use, so the return never costs more than its runs.
  const lane = async () => {
    while (left >= READ_RUNS) {
      const card = due.shift();
      if (card === undefined) return;
      left -= READ_RUNS;
      const used = await read(card, false);
      left += READ_RUNS - Math.min(used, READ_RUNS);
    }
  };
  await Promise.all([lane(), lane()]);
}

function listenForFocus(): void {
  if (focusListening || typeof window === "undefined") return;
  focusListening = true;
  window.addEventListener("focus", () => void onFocus());
}

function cardOf(project: ProjectRecord): Card {
  let card = cards.get(project.id);
  if (card === undefined) {
    card = {
      project,
      connected: false,
      listeners: new Set(),
      settledListeners: new Set(),
      state: null,
      answeredAt: null,
      reading: false,
      again: false,
      timer: undefined,
      buildSince: null,
      buildLooks: 0,
      failures: 0,
      known: null,
      listed: null,
      expectedUntil: 0,
    };
    cards.set(project.id, card);
  }
  return card;
}

/**
 * Follows what Vercel serves for `project` while subscribed: `onState` with each answer (at
 * once with the last one known), `onSettled` when a read corrected the stored record. Returns
 * the way to stop. Vercel is asked only while `connected`.
 */
export function watchLiveState(
  project: ProjectRecord,
  connected: boolean,
  onState: LiveListener,
  onSettled: SettledListener = () => {},
): () => void {
  listenForFocus();
  const card = cardOf(project);
  // What the app itself changed (a publication, a going back) is asked at once and in full.
  const changed =
    card.project.vercelUrl !== project.vercelUrl ||
    card.project.publishedAt !== project.publishedAt ||
    card.project.localPath !== project.localPath;
  const reconnected = connected && !card.connected;
  card.project = project;
  card.connected = connected;
  card.listeners.add(onState);
  card.settledListeners.add(onSettled);
  if (card.state !== null) onState(card.state);
  // A build followed before the card went away is followed again when it comes back.
  const followed = card.state !== null && isSettling(card.state) && card.timer === undefined;
  if (connected && (card.answeredAt === null || changed || reconnected || followed)) {
    if (changed) card.known = null;
    void read(card, changed);
  }
  return () => {
    card.listeners.delete(onState);
    card.settledListeners.delete(onSettled);
    if (card.listeners.size === 0) {
      clearTimeout(card.timer);
      card.timer = undefined;
    }
  };
}

// How long a deployment the app started may take to show in Vercel's list.
const EXPECTED_MS = 3 * 60_000;

/** The app's own publication of `projectId` reached Vercel: the card follows it from now. */
export function publicationUnderway(projectId: string): void {
  const card = cards.get(projectId);
  if (card === undefined || !card.connected) return;
  card.expectedUntil = Date.now() + EXPECTED_MS;
  void read(card, false);
}

/** Something the app did may have changed what `projectId` serves: asked again at once. */
export function lookAgain(projectId: string): void {
  const card = cards.get(projectId);
  if (card === undefined || !watched(card)) return;
  card.expectedUntil = 0;
  void read(card, true);
}

/** Forgets every card (tests; a new world). */
export function resetLiveStates(): void {
  for (const card of cards.values()) clearTimeout(card.timer);
  cards.clear();
  recentRuns = [];
}

/** The window was focused (tests call this; the page listens for the window's own event). */
export function windowFocused(): Promise<void> {
  return onFocus();
}
