// The page-wide setup controller: the state of every requirement, the computer
// check, and the user's setup actions, run one at a time.
import { errorText } from "../errors";
import {
  connectAccount,
  installTool,
  logoutAccount,
  refreshPath,
  SWITCH_HINTS,
} from "./installers";
import {
  checkRequirement,
  OFFLINE_MESSAGES,
  REQUIREMENT_BY_ID,
  REQUIREMENTS,
  type AccountRequirementId,
  type LoginPrompt,
  type Requirement,
  type RequirementId,
  type RequirementState,
  type SetupSummary,
} from "./requirements";
import { SetupError } from "./setup-error";

export interface SetupItem {
  readonly req: Requirement;
  readonly state: RequirementState;
}

export interface Toast {
  tone: "success" | "error" | "info";
  title: string;
  description?: string;
}

export interface SetupControllerDeps {
  toast: (toast: Toast) => void;
}

export interface SetupController {
  /** All seven requirements with their states, in catalogue order. */
  readonly items: readonly SetupItem[];
  /** The items that are not `ok`, in catalogue order. */
  readonly pending: readonly SetupItem[];
  readonly summary: SetupSummary;
  /** A guarded action is running. */
  readonly busy: boolean;
  /** Grows with every published change; `items` and `pending` keep their identity in between. */
  readonly version: number;
  stateOf(id: RequirementId): RequirementState;
  fix(id: RequirementId): Promise<void>;
  fixAll(): Promise<void>;
  reconnect(id: RequirementId): Promise<void>;
  disconnect(id: RequirementId): Promise<void>;
  switchAccount(id: RequirementId): Promise<void>;
  /** Looks for one requirement again (after the user installed it by hand). */
  checkAgain(id: RequirementId): Promise<void>;
  /** Checks all seven again from scratch; not guarded. */
  recheck(): Promise<void>;
  /** Same as `recheck`; the start-up check. */
  start(): Promise<void>;
  /** Called after every published change; returns the unsubscribe function. */
  subscribe(listener: () => void): () => void;
}

export const FIX_ALL_LEFT = "Nem tudo ficou pronto";

/** "Falta Git e Conta do GitHub: o motivo está em cada item." */
export function whatIsLeft(ids: readonly RequirementId[]): string {
  const labels = ids.map((id) => REQUIREMENT_BY_ID[id].label);
  const list = new Intl.ListFormat("pt-BR", { type: "conjunction" }).format(labels);
  return `Falta ${list}: o motivo está em cada item.`;
}

const CHECKING: RequirementState = { status: "checking" };
const MISSING: RequirementState = { status: "missing" };

const TOOLS = REQUIREMENTS.filter((req) => req.kind === "tool");
const ACCOUNTS = REQUIREMENTS.filter((req) => req.kind === "account");

/** Creates the controller; it checks nothing until `recheck()` (or `start()`) is called. */
export function createSetupController(deps: SetupControllerDeps): SetupController {
  const states = new Map<RequirementId, RequirementState>();
  const listeners = new Set<() => void>();
  let actionRunning = false;
  let switching: RequirementId | null = null;
  let version = 0;
  let cache: {
    version: number;
    items: readonly SetupItem[];
    pending: readonly SetupItem[];
  } | null = null;

  const stateOf = (id: RequirementId): RequirementState => states.get(id) ?? CHECKING;

  function publish(): void {
    version += 1;
    for (const listener of [...listeners]) {
      try {
        listener();
      } catch (error) {
        // A broken view must neither stop the running action nor starve the other views.
        console.error(error);
      }
    }
  }

  /** Writes at once (a later step of the same operation reads it), then tells the views. */
  function setState(id: RequirementId, state: RequirementState): void {
    states.set(id, state);
    publish();
  }

  function snapshot() {
    if (cache?.version !== version) {
      const items = REQUIREMENTS.map((req) => ({ req, state: stateOf(req.id) }));
      cache = { version, items, pending: items.filter((item) => item.state.status !== "ok") };
    }
    return cache;
  }

  async function checkStep(id: RequirementId): Promise<void> {
    const req = REQUIREMENT_BY_ID[id];
    if (req.kind === "account" && req.dependsOn && stateOf(req.dependsOn).status !== "ok") {
      setState(id, MISSING);
      return;
    }
    let state: RequirementState = MISSING;
    try {
      const check = await checkRequirement(id);
      if (check.ok)
        state =
          check.detail === undefined ? { status: "ok" } : { status: "ok", detail: check.detail };
      else if (check.offline && req.kind === "account")
        state = {
          status: "error",
          message: OFFLINE_MESSAGES[id as AccountRequirementId],
          offline: true,
        };
    } catch {
      // A check never fails; anything unexpected simply means "not there".
    }
    setState(id, state);
  }

  async function checkAgain(id: RequirementId): Promise<void> {
    const before = stateOf(id);
    setState(id, CHECKING);
    await refreshPath();
    await checkStep(id);
    // Still not there: the way to install it by hand stays in view.
    if (stateOf(id).status === "missing" && before.status === "error") setState(id, before);
    for (const dependant of ACCOUNTS) {
      if (dependant.dependsOn === id) await checkStep(dependant.id);
    }
  }

  async function recheck(): Promise<void> {
    states.clear();
    publish();
    await Promise.all(TOOLS.map((req) => checkStep(req.id)));
    await Promise.all(ACCOUNTS.map((req) => checkStep(req.id)));
  }

  function guarded(action: () => Promise<void>): Promise<void> {
    if (actionRunning) return Promise.resolve();
    // Set before the first wait, so a double click cannot start two actions.
    actionRunning = true;
    publish();
    return (async () => {
      try {
        await action();
      } catch {
        // The outcome is already in the states and toasts.
      } finally {
        actionRunning = false;
        publish();
      }
    })();
  }

  function loginPrompt(
    id: RequirementId,
    prompt: LoginPrompt,
    switchingThis: boolean,
  ): LoginPrompt {
    return switchingThis ? { ...prompt, hint: SWITCH_HINTS[id as AccountRequirementId] } : prompt;
  }

  async function fixChain(id: RequirementId): Promise<void> {
    const entry = stateOf(id);
    // An account that could not be verified offline may be connected: look again before a login.
    if (entry.status === "error" && entry.offline) await checkStep(id);
    if (stateOf(id).status === "ok") return;
    const req = REQUIREMENT_BY_ID[id];
    // A failed dependency ends this chain before this requirement changes.
    if (req.dependsOn) await fixChain(req.dependsOn);
    try {
      if (req.kind === "tool") {
        setState(id, { status: "working", progress: "Preparando..." });
        await installTool(id, (phrase) => setState(id, { status: "working", progress: phrase }));
      } else {
        setState(id, { status: "working", progress: "Conectando..." });
        const switchingThis = switching === id;
        await connectAccount(id, (prompt) =>
          setState(id, {
            status: "working",
            progress: prompt.message,
            prompt: loginPrompt(id, prompt, switchingThis),
          }),
        );
      }
    } catch (error) {
      const details = error instanceof SetupError ? error.details : undefined;
      const command = error instanceof SetupError ? error.command : undefined;
      setState(id, {
        status: "error",
        message: errorText(error),
        ...(details !== undefined && { details }),
        ...(command !== undefined && { command }),
      });
      throw error;
    }
    await checkStep(id);
    for (const dependant of ACCOUNTS) {
      if (dependant.dependsOn === id) await checkStep(dependant.id);
    }
  }

  /** Logs an account out and checks it; true when it is no longer connected. */
  async function disconnectSteps(id: RequirementId): Promise<boolean> {
    const { label } = REQUIREMENT_BY_ID[id];
    const current = stateOf(id);
    const account = current.status === "ok" ? current.detail : undefined;
    setState(id, { status: "working", progress: "Desconectando..." });
    let failure: { error: unknown } | null = null;
    try {
      await logoutAccount(id, account);
    } catch (error) {
      failure = { error };
    }
    await checkStep(id);
    if (stateOf(id).status !== "ok") return true;
    deps.toast({
      tone: "error",
      title: `Não foi possível desconectar a ${label}`,
      description: failure
        ? errorText(failure.error)
        : "A conta continua conectada. Tente novamente.",
    });
    return false;
  }

  async function switchAccount(id: RequirementId): Promise<void> {
    if (!(await disconnectSteps(id))) return;
    switching = id;
    try {
      await fixChain(id);
      const state = stateOf(id);
      deps.toast(
        state.status === "ok" && state.detail
          ? {
              tone: "success",
              title: "Conta trocada!",
              description: `Agora conectado como ${state.detail}.`,
            }
          : { tone: "success", title: "Conta trocada!" },
      );
    } catch (error) {
      deps.toast(
        error instanceof Error
          ? { tone: "error", title: "A nova conta não foi conectada", description: error.message }
          : { tone: "error", title: "A nova conta não foi conectada" },
      );
    } finally {
      switching = null;
    }
  }

  return {
    get items() {
      return snapshot().items;
    },
    get pending() {
      return snapshot().pending;
    },
    get summary(): SetupSummary {
      const all = REQUIREMENTS.map((req) => stateOf(req.id).status);
      if (all.every((status) => status === "ok")) return "ready";
      if (!actionRunning && all.includes("checking")) return "checking";
      return "needs-setup";
    },
    get busy() {
      return actionRunning;
    },
    get version() {
      return version;
    },
    stateOf,
    fix: (id) => guarded(() => fixChain(id)),
    fixAll: () =>
      guarded(async () => {
        // Every item is tried but those whose dependency could not be made ready; at the end
        // one sentence says what is left.
        const left: RequirementId[] = [];
        for (const req of REQUIREMENTS) {
          const dependency = "dependsOn" in req ? req.dependsOn : undefined;
          if (dependency && left.includes(dependency)) {
            left.push(req.id);
            continue;
          }
          try {
            await fixChain(req.id);
          } catch {
            // Its row says why; the rest goes on.
          }
          if (stateOf(req.id).status !== "ok") left.push(req.id);
        }
        if (left.length > 0) {
          deps.toast({ tone: "error", title: FIX_ALL_LEFT, description: whatIsLeft(left) });
        }
      }),
    reconnect: (id) =>
      guarded(async () => {
        setState(id, MISSING);
        await fixChain(id);
      }),
    disconnect: (id) =>
      guarded(async () => {
        if (await disconnectSteps(id)) {
          deps.toast({
            tone: "success",
            title: `${REQUIREMENT_BY_ID[id].label} desconectada`,
            description: "Você pode conectar outra conta quando quiser.",
          });
        }
      }),
    switchAccount: (id) => guarded(() => switchAccount(id)),
    checkAgain: (id) => guarded(() => checkAgain(id)),
    recheck,
    start: recheck,
    subscribe(listener) {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
  };
}
