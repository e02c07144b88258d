// A scripted stand-in for runTool: each command line answers through a script that a
// test registers; a command nobody scripted behaves like a program that is not installed.
import { expect } from "vitest";
import type { ChildHandle, ToolResult, ToolRunOptions } from "../../runner";
import { SetupError } from "../setup-error";

export interface ToolCall {
  id: string;
  args: string[];
  folder: string | null;
  options: ToolRunOptions;
}

export type ToolScript = (call: ToolCall) => ToolResult | Promise<ToolResult>;

export function result(fields: Partial<ToolResult> = {}): ToolResult {
  return {
    success: true,
    stdout: "",
    stderr: "",
    code: 0,
    timedOut: false,
    spawnFailed: false,
    ...fields,
  };
}

export const succeeded = (stdout = "", stderr = "") => result({ success: true, stdout, stderr });
export const failed = (fields: Partial<ToolResult> = {}) =>
  result({ success: false, code: 1, ...fields });
export const notInstalled = () =>
  failed({ code: null, spawnFailed: true, stderr: "programa não encontrado" });

export interface Deferred<T> {
  promise: Promise<T>;
  resolve(value: T): void;
  reject(reason: unknown): void;
}

export function deferred<T>(): Deferred<T> {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

/** Lets every pending promise chain run to its next real wait. */
export const settle = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

/** A child whose standard input is recorded. */
export function recordingChild(): ChildHandle & { written: string[] } {
  const written: string[] = [];
  return {
    written,
    write: async (text) => {
      written.push(text);
    },
    kill: async () => {},
  };
}

export class ScriptedTools {
  readonly calls: ToolCall[] = [];
  private readonly scripts = new Map<string, ToolScript>();

  /** Scripts the command line `line` ("gh auth status ..."); a later script replaces an earlier one. */
  on(line: string, script: ToolScript | ToolResult): this {
    this.scripts.set(line, typeof script === "function" ? script : () => script);
    return this;
  }

  /** The command lines run so far, in order. */
  get lines(): string[] {
    return this.calls.map((call) => [call.id, ...call.args].join(" "));
  }

  /** Longest scripted prefix wins, so "gh auth status" and "gh" can live side by side. */
  readonly run = async (
    id: string,
    args: string[],
    folder: string | null,
    options: ToolRunOptions = {},
  ): Promise<ToolResult> => {
    const call = { id, args, folder, options };
    this.calls.push(call);
    const line = [id, ...args].join(" ");
    let best: string | null = null;
    for (const key of this.scripts.keys()) {
      if (
        (line === key || line.startsWith(key + " ")) &&
        (best === null || key.length > best.length)
      ) {
        best = key;
      }
    }
    return best === null ? notInstalled() : this.scripts.get(best)!(call);
  };
}

/** The SetupError a setup action failed with (the test fails if it succeeded). */
export async function setupError(promise: Promise<unknown>): Promise<SetupError> {
  const error = await promise.then(
    () => null,
    (e: unknown) => e,
  );
  expect(error).toBeInstanceOf(SetupError);
  expect((error as SetupError).name).toBe("SetupError");
  return error as SetupError;
}
