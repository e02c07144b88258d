// The page's single door to command-line tools: allow-list, .cmd fallback, quiet
// environment, cleaned output, time-out, and one ToolResult per run (never a rejection).
import { openerService, processService, type HostEvent } from "./host";
import { ARGUMENT_REFUSED_START, FIX_BUILD_PROMPT } from "./constants";
import { errorText } from "./errors";

export interface ToolResult {
  success: boolean;
  stdout: string;
  stderr: string;
  code: number | null;
  timedOut: boolean;
  spawnFailed: boolean;
  /**
   * The host refused one of our arguments before starting anything (a `%` for a Windows
   * launcher, say): the tool is there, so this is never a missing tool. `spawnFailed` is false.
   */
  argumentRefused?: boolean;
}

export interface ChildHandle {
  write(text: string): Promise<void>;
  kill(): Promise<void>;
}

export type OutputStream = "stdout" | "stderr";

export interface ToolRunOptions {
  timeoutMs?: number;
  env?: Record<string, string>;
  baseEnv?: boolean;
  onLine?(text: string, stream: OutputStream): void;
  onSpawn?(child: ChildHandle): void;
}

/** Tool id → the id of its Windows .cmd launcher, tried when the tool cannot start under its own id. */
export const TOOL_ALLOW_LIST = {
  git: null,
  gh: "gh-cmd",
  vercel: "vercel-cmd",
  npm: "npm-cmd",
  node: null,
  claude: "claude-cmd",
  winget: null,
  // Not a program: the host's own client of the desktop's package service (Linux).
  packagekit: null,
} as const;

export type ToolId = keyof typeof TOOL_ALLOW_LIST;

export const DEFAULT_TOOL_TIMEOUT_MS = 120000;

/** Added to the child's inherited environment so the tools stay quiet and never prompt. */
export const BASE_ENV = {
  NO_COLOR: "1",
  FORCE_COLOR: "0",
  GH_PROMPT_DISABLED: "1",
  GH_NO_UPDATE_NOTIFIER: "1",
  // The Vercel CLI's update box and its developer hints ("Next steps: …") say nothing to our user.
  NO_UPDATE_NOTIFIER: "1",
  VERCEL_GUIDANCE_DISABLED: "1",
} as const;

const ANSI_SEQUENCE = /\u001b\[[0-9;?]*[ -/]*[@-~]/g;
const BARE_CARRIAGE_RETURN = /\r(?!\n)/g;

/** Strips ANSI control sequences and turns progress redraws (bare CR) into separate lines. */
export function cleanOutput(piece: string): string {
  return piece.replace(ANSI_SEQUENCE, "").replace(BARE_CARRIAGE_RETURN, "\n");
}

export function isToolId(id: string): id is ToolId {
  return Object.hasOwn(TOOL_ALLOW_LIST, id);
}

// Tool id → the id it last started under; lives as long as the page.
const launchMemo = new Map<ToolId, string>();

/** The id a tool last started under (a .cmd launcher, say), if it has started. */
export function launchedAs(id: ToolId): string | undefined {
  return launchMemo.get(id);
}

/** Forgets which ids the tools started under. Tests only. */
export function resetLaunchMemo(): void {
  launchMemo.clear();
}

function candidatesFor(id: ToolId): string[] {
  const remembered = launchMemo.get(id);
  if (remembered) return [remembered];
  const fallback = TOOL_ALLOW_LIST[id];
  return fallback ? [id, fallback] : [id];
}

function failedStart(message: string): ToolResult {
  return {
    success: false,
    stdout: "",
    stderr: message,
    code: null,
    timedOut: false,
    spawnFailed: true,
  };
}

function refusedStart(message: string): ToolResult {
  return { ...failedStart(message), spawnFailed: false, argumentRefused: true };
}

type RunOutcome = { started: true; result: ToolResult } | { started: false; error: string };

/** A caller's callback must not break the run (nor the host's event delivery). */
function safely(callback: () => void): void {
  try {
    callback();
  } catch {
    // The run's result does not depend on what an observer does.
  }
}

async function runCandidate(
  program: string,
  args: string[],
  folder: string | null,
  options: ToolRunOptions,
): Promise<RunOutcome> {
  const env: Record<string, string> = {
    ...(options.baseEnv === false ? {} : BASE_ENV),
    ...options.env,
  };
  const handle = processService.newHandle();
  const stdout: string[] = [];
  const stderr: string[] = [];
  let finished = false;
  let timedOut = false;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let resolveDone!: (result: ToolResult) => void;
  const done = new Promise<ToolResult>((resolve) => (resolveDone = resolve));

  const finish = (code: number | null) => {
    if (finished) return;
    finished = true;
    if (timer !== undefined) clearTimeout(timer);
    unsubscribe();
    resolveDone({
      success: code === 0 && !timedOut,
      stdout: stdout.join("\n").trim(),
      stderr: stderr.join("\n").trim(),
      code,
      timedOut,
      spawnFailed: false,
    });
  };

  const unsubscribe = processService.onEvent((event: HostEvent) => {
    if (finished || event.handle !== handle) return;
    switch (event.kind) {
      case "stdout":
      case "stderr": {
        const text = cleanOutput(event.text);
        (event.kind === "stdout" ? stdout : stderr).push(text);
        if (options.onLine) safely(() => options.onLine!(text, event.kind as OutputStream));
        break;
      }
      case "error":
        stderr.push(event.text);
        finish(null);
        break;
      case "close":
        finish(event.code ?? null);
        break;
    }
  });

  try {
    await processService.spawn(handle, { program, args, cwd: folder, env });
  } catch (e) {
    finished = true;
    unsubscribe();
    return { started: false, error: errorText(e) };
  }

  if (!finished) {
    const child: ChildHandle = {
      write: (text) => processService.write(handle, text),
      kill: () => processService.kill(handle),
    };
    if (options.onSpawn) safely(() => options.onSpawn!(child));
  }
  if (!finished) {
    timer = setTimeout(() => {
      if (finished) return;
      timedOut = true;
      // Whichever way the kill request ends, the run is over; a close that beat it keeps its code.
      processService.kill(handle).then(
        () => finish(null),
        () => finish(null),
      );
    }, options.timeoutMs ?? DEFAULT_TOOL_TIMEOUT_MS);
  }
  return { started: true, result: await done };
}

/** Runs an allow-listed tool and resolves with its result; never rejects. */
export async function runTool(
  id: string,
  args: string[],
  folder: string | null,
  options: ToolRunOptions = {},
): Promise<ToolResult> {
  if (!isToolId(id)) return failedStart(`Comando "${id}" não está na lista de permitidos.`);
  let lastError = "";
  for (const candidate of candidatesFor(id)) {
    const outcome = await runCandidate(candidate, args, folder, options);
    if (outcome.started) {
      launchMemo.set(id, candidate);
      return outcome.result;
    }
    // Another id would be refused the same text.
    if (outcome.error.startsWith(ARGUMENT_REFUSED_START)) return refusedStart(outcome.error);
    lastError = outcome.error;
  }
  return failedStart(lastError);
}

/**
 * Opens a console window running Claude Code in `folder` (with `initialPrompt` as its first
 * message when given). Completes once the console has started; rejects with the start failure.
 */
// Claude Code's first requests, each under an id whose text the host holds: the page names the
// request, the host supplies the words.
const PROMPT_PROGRAMS: readonly (readonly [prompt: string, program: string])[] = [
  [FIX_BUILD_PROMPT, "claude-terminal-fix-build"],
];

export async function openClaudeCode(folder: string, initialPrompt?: string): Promise<void> {
  // The host admits only a folder that does not end in a separator.
  const trimmed = folder.replace(/[\\/]+$/, "");
  const args = ["/c", "start", "Claude Code", "/D", trimmed, "cmd", "/k", "claude"];
  const program = !initialPrompt
    ? "claude-terminal"
    : (PROMPT_PROGRAMS.find(([prompt]) => initialPrompt === prompt)?.[1] ??
      "claude-terminal-migrate");
  if (initialPrompt) args.push(initialPrompt);
  // Nothing listens for this child's events: the console lives on its own.
  await processService.spawn(processService.newHandle(), { program, args });
}

/** Opens an address in the default browser. */
export async function openUrl(address: string): Promise<void> {
  await openerService.openUrl(address);
}

/** Opens a folder in the file manager, or reveals it in its parent when it cannot be opened. */
export async function openFolder(path: string): Promise<void> {
  try {
    await openerService.openPath(path);
  } catch {
    await openerService.revealItem(path);
  }
}
