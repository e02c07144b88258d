// A scripted double of the host for unit tests: commands answer through handlers
// that a test registers, and process events are emitted by the test.
import { setTransport, type HostEvent, type Transport } from "../host";

export type Handler = (args: Record<string, unknown>) => unknown | Promise<unknown>;

export interface FakeHost extends Transport {
  /** Every call made, in order. */
  calls: { cmd: string; args: Record<string, unknown> }[];
  handle(cmd: string, handler: Handler): void;
  emit(event: HostEvent): void;
  /** Removes the double and restores the real transport. */
  uninstall(): void;
}

export function installFakeHost(): FakeHost {
  const handlers = new Map<string, Handler>();
  const listeners = new Set<(event: HostEvent) => void>();
  const calls: FakeHost["calls"] = [];
  const fake: FakeHost = {
    calls,
    async invoke<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
      calls.push({ cmd, args });
      const handler = handlers.get(cmd);
      if (!handler) throw new Error(`Comando desconhecido: ${cmd}`);
      return (await handler(args)) as T;
    },
    onProcessEvent(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    handle(cmd, handler) {
      handlers.set(cmd, handler);
    },
    emit(event) {
      for (const listener of [...listeners]) listener(event);
    },
    uninstall() {
      setTransport(null);
    },
  };
  setTransport(fake);
  return fake;
}

/** A host double whose file service keeps what is written (in order) and makes any folder. */
export function installRecordingFileHost(): { host: FakeHost; written: string[] } {
  const written: string[] = [];
  const host = installFakeHost();
  host.handle("path.join", ({ parts }) => (parts as string[]).join("/"));
  host.handle("fs.mkdir", () => undefined);
  host.handle("fs.writeTextFile", ({ contents }) => {
    written.push(contents as string);
  });
  return { host, written };
}
