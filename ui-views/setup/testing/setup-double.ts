// A setup controller double for the views: states are set by the test, actions are recorded.
import { vi } from "vitest";
import type { SetupController, SetupItem } from "../../../ui-core/setup/controller";
import {
  REQUIREMENTS,
  type RequirementId,
  type RequirementState,
  type SetupSummary,
} from "../../../ui-core/setup/requirements";

export type StateTable = Partial<Record<RequirementId, RequirementState>>;

export interface SetupDouble extends SetupController {
  fix: ReturnType<typeof vi.fn<(id: RequirementId) => Promise<void>>>;
  fixAll: ReturnType<typeof vi.fn<() => Promise<void>>>;
  reconnect: ReturnType<typeof vi.fn<(id: RequirementId) => Promise<void>>>;
  disconnect: ReturnType<typeof vi.fn<(id: RequirementId) => Promise<void>>>;
  switchAccount: ReturnType<typeof vi.fn<(id: RequirementId) => Promise<void>>>;
  recheck: ReturnType<typeof vi.fn<() => Promise<void>>>;
  /** Replaces states (others stay), sets the guard when given, and tells the views. */
  publish(change: { states?: StateTable; busy?: boolean }): void;
}

export const OK_TOOLS: StateTable = {
  node: { status: "ok", detail: "v22.12.0" },
  git: { status: "ok", detail: "git version 2.39.5" },
  gh: { status: "ok", detail: "gh version 2.62.0 (2024-11-14)" },
  vercel: { status: "ok", detail: "60.1.3" },
  claude: { status: "ok", detail: "2.1.346 (Claude Code)" },
};

export const ALL_READY: StateTable = {
  ...OK_TOOLS,
  "github-auth": { status: "ok", detail: "octocat" },
  "vercel-auth": { status: "ok", detail: "ana" },
};

/** A controller whose requirements read `states` (absent ones read as checking). */
export function setupDouble(states: StateTable = {}, busy = false): SetupDouble {
  const current = new Map(Object.entries(states) as [RequirementId, RequirementState][]);
  const listeners = new Set<() => void>();
  let guard = busy;
  let version = 0;
  const stateOf = (id: RequirementId): RequirementState =>
    current.get(id) ?? { status: "checking" };
  const items = (): SetupItem[] => REQUIREMENTS.map((req) => ({ req, state: stateOf(req.id) }));

  return {
    get items() {
      return items();
    },
    get pending() {
      return items().filter((item) => item.state.status !== "ok");
    },
    get summary(): SetupSummary {
      const all = items().map((item) => item.state.status);
      if (all.every((status) => status === "ok")) return "ready";
      if (!guard && all.includes("checking")) return "checking";
      return "needs-setup";
    },
    get busy() {
      return guard;
    },
    get version() {
      return version;
    },
    stateOf,
    fix: vi.fn(async (_id: RequirementId) => {}),
    fixAll: vi.fn(async () => {}),
    reconnect: vi.fn(async (_id: RequirementId) => {}),
    disconnect: vi.fn(async (_id: RequirementId) => {}),
    switchAccount: vi.fn(async (_id: RequirementId) => {}),
    checkAgain: vi.fn(async (_id: RequirementId) => {}),
    recheck: vi.fn(async () => {}),
    start: async () => {},
    subscribe(listener) {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
    publish({ states: next, busy: nextBusy }) {
      for (const [id, state] of Object.entries(next ?? {}))
        current.set(id as RequirementId, state as RequirementState);
      if (nextBusy !== undefined) guard = nextBusy;
      version++;
      for (const listener of [...listeners]) listener();
    },
  };
}

/** Makes the window read as narrower than 40rem (or wide again) for the media query. */
export function setWindowNarrow(narrow: boolean): void {
  vi.spyOn(window, "matchMedia").mockImplementation(
    (query: string) =>
      ({
        matches: !narrow,
        media: query,
        onchange: null,
        addEventListener: () => {},
        removeEventListener: () => {},
        addListener: () => {},
        removeListener: () => {},
        dispatchEvent: () => false,
      }) as MediaQueryList,
  );
}
