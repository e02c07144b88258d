import type { SetupController } from "../../ui-core/setup/controller";

export interface SetupProgress {
  /** Requirements that are `ok`. */
  readonly ready: number;
  readonly total: number;
  /** Whole percent of the requirements that are ready. */
  readonly percent: number;
  readonly checking: boolean;
  /** At least one pending requirement is a program to install (the Windows prompt may come). */
  readonly toolsPending: boolean;
}

/** What the setup views show about the computer's preparation as a whole. */
export function setupProgress(setup: SetupController): SetupProgress {
  const total = setup.items.length;
  const ready = total - setup.pending.length;
  const checking = setup.summary === "checking";
  return {
    ready,
    total,
    percent: total === 0 ? 0 : Math.round((ready / total) * 100),
    checking,
    toolsPending: setup.pending.some((item) => item.req.kind === "tool"),
  };
}
