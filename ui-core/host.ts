// The only module that knows how the page talks to the native host. Everything
// else calls the typed services below (or swaps them for a double in tests).
import { BRIDGE_CHANNEL } from "./constants";

export type HostEvent =
  | { kind: "stdout" | "stderr" | "error"; handle: number; text: string }
  | { kind: "close"; handle: number; code: number | null };

export interface Transport {
  /** Calls a host command; resolves with its value or rejects with an Error holding its text. */
  invoke<T = unknown>(cmd: string, args?: Record<string, unknown>): Promise<T>;
  /** Subscribes to process events; returns the unsubscribe function. */
  onProcessEvent(listener: (event: HostEvent) => void): () => void;
}

interface Pending {
  resolve: (value: unknown) => void;
  reject: (error: Error) => void;
}

type HostMessage =
  { id: number; ok: unknown } | { id: number; err: string } | { event: "process"; data: HostEvent };

declare global {
  interface Window {
    webkit?: { messageHandlers?: Record<string, { postMessage(text: string): void }> };
    chrome?: { webview?: { postMessage(message: string): void } };
    __velartoReceive?: (message: HostMessage) => void;
  }
}

/** The host's channel for page messages: WebKit's script-message handler, else WebView2's. */
function hostChannel(win: Window): ((text: string) => void) | null {
  const webkit = win.webkit?.messageHandlers?.[BRIDGE_CHANNEL];
  if (webkit) return (text) => webkit.postMessage(text);
  // The Windows host answers through __velartoReceive too: a script it adds relays its web messages.
  const webview = win.chrome?.webview;
  if (webview) return (text) => webview.postMessage(text);
  return null;
}

/**
 * The transport of the real window: script messages out (WebKit on Linux,
 * WebView2 on Windows), answers and events back in through __velartoReceive.
 */
export function createWebKitTransport(win: Window = window): Transport {
  let nextId = 1;
  const pending = new Map<number, Pending>();
  const listeners = new Set<(event: HostEvent) => void>();

  win.__velartoReceive = (message) => {
    if ("event" in message) {
      for (const listener of [...listeners]) listener(message.data);
      return;
    }
    const entry = pending.get(message.id);
    if (!entry) return;
    pending.delete(message.id);
    if ("err" in message) entry.reject(new Error(message.err));
    else entry.resolve(message.ok);
  };

  return {
    invoke<T>(cmd: string, args: Record<string, unknown> = {}) {
      const send = hostChannel(win);
      if (!send)
        return Promise.reject(new Error("O Velarto Hub precisa ser aberto pelo aplicativo."));
      const id = nextId++;
      return new Promise<T>((resolve, reject) => {
        pending.set(id, { resolve: resolve as (v: unknown) => void, reject });
        send(JSON.stringify({ id, cmd, args }));
      });
    },
    onProcessEvent(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

let current: Transport | null = null;

/** The transport in use; the real one unless a test installed a double. */
export function transport(): Transport {
  if (!current) current = createWebKitTransport();
  return current;
}

/** Replaces the transport (tests). */
export function setTransport(next: Transport | null): void {
  current = next;
}

export function invoke<T = unknown>(cmd: string, args?: Record<string, unknown>): Promise<T> {
  return transport().invoke<T>(cmd, args);
}

// ---- Host services, one typed function per operation -------------------------------------

export interface SpawnRequest {
  /** Process allow-list id (e.g. "git", "gh-cmd", "claude-terminal"). */
  program: string;
  args: string[];
  cwd?: string | null;
  env?: Record<string, string>;
}

let nextHandle = 1;

export const processService = {
  /** A new handle for a child; the caller subscribes to its events before spawning. */
  newHandle(): number {
    return nextHandle++;
  },
  /** Starts a child under `handle`; output and close arrive as process events. */
  spawn(handle: number, request: SpawnRequest): Promise<void> {
    return invoke("process.spawn", {
      handle,
      ...request,
      cwd: request.cwd ?? null,
      env: request.env ?? {},
    });
  },
  write(handle: number, data: string): Promise<void> {
    return invoke("process.write", { handle, data });
  },
  kill(handle: number): Promise<void> {
    return invoke("process.kill", { handle });
  },
  onEvent(listener: (event: HostEvent) => void): () => void {
    return transport().onProcessEvent(listener);
  },
};

export interface HttpRequest {
  method: string;
  url: string;
  headers?: Record<string, string>;
  body?: string | null;
}

let nextRequest = 1;

export const httpService = {
  newRequestId(): number {
    return nextRequest++;
  },
  /** Sends the request; resolves with the status once the head has arrived. */
  send(rid: number, request: HttpRequest): Promise<{ status: number }> {
    return invoke("http.send", {
      rid,
      method: request.method,
      url: request.url,
      headers: request.headers ?? {},
      body: request.body ?? null,
    });
  },
  /** Reads the whole body of a sent request as text. */
  readBody(rid: number): Promise<string> {
    return invoke("http.readBody", { rid });
  },
  /** Cancels the request and its body; pending calls on it reject. */
  cancel(rid: number): Promise<void> {
    return invoke("http.cancel", { rid });
  },
};

export interface DirEntry {
  name: string;
  isDirectory: boolean;
  isFile: boolean;
  isSymlink: boolean;
  /** Bytes, for a regular file whose size could be read. */
  size?: number;
}

export const fileService = {
  exists: (path: string) => invoke<boolean>("fs.exists", { path }),
  mkdir: (path: string, recursive = true) => invoke<void>("fs.mkdir", { path, recursive }),
  readDir: (path: string) => invoke<DirEntry[]>("fs.readDir", { path }),
  /** A small text file (up to 1 MiB) of the projects folder, invalid UTF-8 replaced. */
  readTextFile: (path: string) => invoke<string>("fs.readTextFile", { path }),
  writeTextFile: (path: string, contents: string) =>
    invoke<void>("fs.writeTextFile", { path, contents }),
};

export const pathService = {
  documentDir: () => invoke<string>("path.documentDir"),
  join: (...parts: string[]) => invoke<string>("path.join", { parts }),
  normalize: (path: string) => invoke<string>("path.normalize", { path }),
  resolve: (...parts: string[]) => invoke<string>("path.resolve", { parts }),
  dirname: (path: string) => invoke<string>("path.dirname", { path }),
  basename: (path: string) => invoke<string>("path.basename", { path }),
  extname: (path: string) => invoke<string>("path.extname", { path }),
  isAbsolute: (path: string) => invoke<boolean>("path.isAbsolute", { path }),
};

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  title: string;
  directory: boolean;
  multiple: boolean;
  filters?: DialogFilter[];
}

export const dialogService = {
  /** The native open dialog: null when cancelled, else one path or a list. */
  open: (options: OpenDialogOptions) =>
    invoke<string | string[] | null>("dialog.open", { ...options, filters: options.filters ?? [] }),
};

export const openerService = {
  openUrl: (url: string) => invoke<void>("opener.openUrl", { url }),
  openPath: (path: string) => invoke<void>("opener.openPath", { path }),
  revealItem: (path: string) => invoke<void>("opener.revealItem", { path }),
};

/** The one credential-store entry that holds the access key. */
export const credentialService = {
  read: () => invoke<string | null>("credential.read"),
  write: (secret: string) => invoke<void>("credential.write", { secret }),
  remove: () => invoke<void>("credential.delete"),
};

export interface ImportSummary {
  files: number;
  bytes: number;
  skipped: number;
  destination: string;
  /** Project files the import would have edited that are links, left as they are. */
  untouched?: string[];
}

/** The host's own application commands. */
export const hostCommands = {
  importLegacyFiles: (projectDir: string, sources: string[]) =>
    invoke<ImportSummary>("import_legacy_files", { projectDir, sources }),
  /** `scope`: the id of the team that owns the folder's project, named to the CLI. */
  vercelEnvAdd: (cwd: string, name: string, value: string, environment: string, scope: string) =>
    invoke<string>("vercel_env_add", { cwd, name, value, environment, scope }),
  refreshPath: () => invoke<null>("refresh_path"),
  /** npm's prefix in the user's home, its bin folder already on the user's PATH (Linux). */
  useUserNpmPrefix: () => invoke<string>("use_user_npm_prefix"),
  /** Moves one app's folder (a direct child of Documents/VelartoProjects) to the system's trash. */
  moveProjectToTrash: (projectDir: string) => invoke<void>("move_project_to_trash", { projectDir }),
  /** Whether `moveProjectToTrash` would take this folder; moves nothing. */
  checkProjectToTrash: (projectDir: string) =>
    invoke<void>("check_project_to_trash", { projectDir }),
  /** The host's copy of the project list (JSON text), or null when there is none yet. */
  readProjectListCopy: () => invoke<string | null>("read_project_list_copy"),
  /** Replaces the host's copy atomically; `contents` must be a JSON array. */
  writeProjectListCopy: (contents: string) => invoke<void>("write_project_list_copy", { contents }),
};
