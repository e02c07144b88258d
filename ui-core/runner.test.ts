import { readFileSync } from "node:fs";
import path from "node:path";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { classifyVercelFailure } from "./classify";
import { isCreationError } from "./creation-error";
import { processService } from "./host";
import { installFakeHost, type FakeHost } from "./testing/fake-host";
import { deployToProduction } from "./vercel";
import {
  BASE_ENV,
  cleanOutput,
  openClaudeCode,
  openFolder,
  openUrl,
  resetLaunchMemo,
  runTool,
  type ChildHandle,
  type OutputStream,
  type ToolRunOptions,
} from "./runner";

type Piece = { kind: "stdout" | "stderr" | "error"; text: string };

/** How the fake host answers a start of one program id. */
type Behaviour =
  | { fail: string }
  | { pieces?: Piece[]; code?: number | null } // code undefined: the child never closes by itself
  | "hang";

interface SpawnArgs {
  handle: number;
  program: string;
  args: string[];
  cwd: string | null;
  env: Record<string, string>;
}

let fake: FakeHost;
let spawns: SpawnArgs[];
let activeListeners: number;

function script(table: Record<string, Behaviour>): void {
  fake.handle("process.spawn", (raw) => {
    const args = raw as unknown as SpawnArgs;
    spawns.push(args);
    const behaviour = table[args.program] ?? { fail: `programa não encontrado: ${args.program}` };
    if (behaviour === "hang") return new Promise(() => {});
    if ("fail" in behaviour) throw new Error(behaviour.fail);
    // The child talks only after the host has answered the start.
    setTimeout(() => {
      for (const piece of behaviour.pieces ?? []) fake.emit({ ...piece, handle: args.handle });
      if (behaviour.code !== undefined)
        fake.emit({ kind: "close", handle: args.handle, code: behaviour.code });
    }, 0);
  });
}

const programs = () => spawns.map((s) => s.program);

beforeEach(() => {
  fake = installFakeHost();
  spawns = [];
  activeListeners = 0;
  resetLaunchMemo();
  // Count live subscriptions so a leaked listener shows up.
  const original = processService.onEvent.bind(processService);
  vi.spyOn(processService, "onEvent").mockImplementation((listener) => {
    activeListeners++;
    const unsubscribe = original(listener);
    return () => {
      activeListeners--;
      unsubscribe();
    };
  });
});

afterEach(() => {
  vi.useRealTimers();
  fake.uninstall();
});

describe("runTool refusal", () => {
  it.each(["rm", "gh-cmd", "claude-terminal", "toString", "GIT", ""])(
    "refuses %j without starting anything",
    async (id) => {
      const result = await runTool(id, ["--version"], null);
      expect(result).toEqual({
        success: false,
        stdout: "",
        stderr: `Comando "${id}" não está na lista de permitidos.`,
        code: null,
        timedOut: false,
        spawnFailed: true,
      });
      expect(fake.calls).toEqual([]);
    },
  );
});

describe("runTool candidates and launch memo", () => {
  it.each(["gh", "vercel", "npm", "claude"])(
    "%s starting only under its fallback: first run tries both, later runs only the fallback",
    async (id) => {
      script({ [`${id}-cmd`]: { pieces: [{ kind: "stdout", text: "1.0.0" }], code: 0 } });
      const first = await runTool(id, ["--version"], null);
      expect(first).toMatchObject({ success: true, stdout: "1.0.0", spawnFailed: false });
      expect(programs()).toEqual([id, `${id}-cmd`]);

      spawns = [];
      const second = await runTool(id, ["--version"], null);
      expect(second.success).toBe(true);
      expect(programs()).toEqual([`${id}-cmd`]);
    },
  );

  it("keeps trying only the remembered id even when it later fails to start", async () => {
    script({ "gh-cmd": { code: 0 } });
    await runTool("gh", [], null);
    script({ gh: { code: 0 }, "gh-cmd": { fail: "sumiu" } });
    spawns = [];
    const result = await runTool("gh", [], null);
    expect(programs()).toEqual(["gh-cmd"]);
    expect(result).toMatchObject({
      success: false,
      spawnFailed: true,
      stderr: "sumiu",
      code: null,
    });
  });

  it("remembers the tool's own id after it started, whatever its exit code", async () => {
    script({ vercel: { code: 3 } });
    expect(await runTool("vercel", [], null)).toMatchObject({
      success: false,
      code: 3,
      spawnFailed: false,
    });
    await runTool("vercel", [], null);
    expect(programs()).toEqual(["vercel", "vercel"]);
  });

  it.each(["git", "node", "winget"])("%s is never retried under another id", async (id) => {
    script({ [id]: { fail: `${id} não encontrado` } });
    const result = await runTool(id, ["--version"], null);
    expect(programs()).toEqual([id]);
    expect(result).toEqual({
      success: false,
      stdout: "",
      stderr: `${id} não encontrado`,
      code: null,
      timedOut: false,
      spawnFailed: true,
    });
  });

  it("reports the last start failure when every candidate fails, and remembers nothing", async () => {
    script({ npm: { fail: "primeiro" }, "npm-cmd": { fail: "segundo" } });
    const result = await runTool("npm", [], null);
    expect(result).toMatchObject({ spawnFailed: true, stderr: "segundo", code: null });
    spawns = [];
    await runTool("npm", [], null);
    expect(programs()).toEqual(["npm", "npm-cmd"]);
    expect(activeListeners).toBe(0);
  });

  it("passes the arguments and working folder to the host", async () => {
    script({ git: { code: 0 } });
    await runTool("git", ["clone", "a b"], "/home/u/Documents/VelartoProjects");
    await runTool("git", ["status"], null);
    expect(spawns.map((s) => [s.args, s.cwd])).toEqual([
      [["clone", "a b"], "/home/u/Documents/VelartoProjects"],
      [["status"], null],
    ]);
  });
});

// A publication's command lines as the Windows suite tries them on the fake `vercel.cmd`
// (tests/host/windows/process_service_test.cpp), with the host's answer to the refused one.
const LAUNCHER_FIXTURE = JSON.parse(
  readFileSync(
    path.join(process.cwd(), "ui-core/fixtures/windows-launcher/deploy-special-subject.json"),
    "utf8",
  ),
) as { deploy: string[]; unreduced: string[]; refusal: string };

const TEAM = { id: "team_ana", name: "ana" };

const NOT_FOUND =
  "Falha ao iniciar vercel: programa não encontrado na pasta do Velarto Hub, nas pastas do Windows nem no PATH";

/**
 * Windows as the page meets it: no vercel.exe, and a launcher that refuses a `%`; git (the
 * clean copy a deployment is made from) answers as it does.
 */
function windowsVercel(): void {
  fake.handle("path.resolve", ({ parts }) => (parts as string[]).join("/"));
  fake.handle("path.join", ({ parts }) => (parts as string[]).join("/"));
  fake.handle("fs.readTextFile", () => "{}");
  fake.handle("fs.mkdir", () => undefined);
  fake.handle("fs.writeTextFile", () => undefined);
  fake.handle("process.spawn", (raw) => {
    const args = raw as unknown as SpawnArgs;
    if (args.program === "git") {
      setTimeout(() => fake.emit({ kind: "close", handle: args.handle, code: 0 }), 0);
      return;
    }
    spawns.push(args);
    if (args.program !== "vercel-cmd") throw new Error(NOT_FOUND);
    if (args.args.some((arg) => arg.includes("%"))) throw new Error(LAUNCHER_FIXTURE.refusal);
    setTimeout(() => {
      fake.emit({ kind: "stdout", handle: args.handle, text: "https://loja-abc123.vercel.app" });
      fake.emit({ kind: "close", handle: args.handle, code: 0 });
    }, 0);
  });
}

const metaOf = (args: readonly string[]) => args.filter((_, i) => args[i - 1] === "--meta");

describe("a start the host refuses for one of its arguments", () => {
  it("is not a missing tool: no other id is tried after it and none is remembered", async () => {
    windowsVercel();
    const result = await runTool("vercel", LAUNCHER_FIXTURE.unreduced, "/p/loja");
    expect(result).toEqual({
      success: false,
      stdout: "",
      stderr: LAUNCHER_FIXTURE.refusal,
      code: null,
      timedOut: false,
      spawnFailed: false,
      argumentRefused: true,
    });
    expect(programs()).toEqual(["vercel", "vercel-cmd"]);
    const error = classifyVercelFailure(4, result, "A publicação na Vercel falhou.");
    expect(error.message).toBe("A publicação na Vercel falhou.");
    expect(error.action).toBeUndefined();
    expect(error.details).toBe(LAUNCHER_FIXTURE.refusal);

    // A program that is not there at all still reads as a missing tool.
    fake.handle("process.spawn", () => {
      throw new Error(NOT_FOUND);
    });
    const missing = await runTool("vercel", ["--version"], null);
    expect(missing).toMatchObject({ spawnFailed: true, stderr: NOT_FOUND });
    expect(missing.argumentRefused).toBeUndefined();
    expect(classifyVercelFailure(4, missing, "x").action).toEqual({ kind: "setup", id: "vercel" });
  });

  it("a publication with the subject as it was fails as a publication; reduced, it goes out", async () => {
    windowsVercel();
    const failure = await deployToProduction(
      "/p/loja",
      "loja",
      TEAM,
      5,
      () => {},
      metaOf(LAUNCHER_FIXTURE.unreduced),
      "https://loja.vercel.app",
    ).catch((e: unknown) => e);
    expect(isCreationError(failure)).toBe(true);
    expect(failure).toMatchObject({
      step: 5,
      message: "A publicação na Vercel falhou.",
      details: LAUNCHER_FIXTURE.refusal,
    });
    expect((failure as { action?: unknown }).action).toBeUndefined();

    spawns = [];
    const deployed = await deployToProduction(
      "/p/loja",
      "loja",
      TEAM,
      5,
      () => {},
      metaOf(LAUNCHER_FIXTURE.deploy),
      "https://loja.vercel.app",
    );
    expect(deployed.deployment).toBe("https://loja-abc123.vercel.app");
    expect(spawns.at(-1)?.args).toEqual([...LAUNCHER_FIXTURE.deploy, "--scope", TEAM.id]);
  });
});

interface EnvCase {
  name: string;
  options: ToolRunOptions;
  env: Record<string, string>;
}

describe("runTool environment", () => {
  it.each<EnvCase>([
    { name: "default", options: {}, env: { ...BASE_ENV } },
    {
      name: "env overrides the base",
      options: { env: { FORCE_COLOR: "1", EXTRA: "x" } },
      env: { ...BASE_ENV, FORCE_COLOR: "1", EXTRA: "x" },
    },
    {
      name: "baseEnv false + env",
      options: { baseEnv: false, env: { NO_COLOR: "1" } },
      env: { NO_COLOR: "1" },
    },
    { name: "baseEnv false alone", options: { baseEnv: false }, env: {} },
  ])("$name", async ({ options, env }) => {
    script({ node: { code: 0 } });
    await runTool("node", ["-v"], null, options);
    expect(spawns[0].env).toEqual(env);
  });
});

describe("runTool output and end", () => {
  it("collects cleaned pieces per stream, calls onLine in order and trims the joined text", async () => {
    script({
      git: {
        pieces: [
          { kind: "stdout", text: "  \u001b[32mprimeira\u001b[0m" },
          { kind: "stderr", text: "aviso\r" },
          { kind: "stdout", text: "10%\r20%  " },
        ],
        code: 0,
      },
    });
    const lines: [string, OutputStream][] = [];
    const result = await runTool("git", [], null, {
      onLine: (text, stream) => lines.push([text, stream]),
    });
    expect(lines).toEqual([
      ["  primeira", "stdout"],
      ["aviso\n", "stderr"],
      ["10%\n20%  ", "stdout"],
    ]);
    expect(result).toEqual({
      success: true,
      stdout: "primeira\n10%\n20%",
      stderr: "aviso",
      code: 0,
      timedOut: false,
      spawnFailed: false,
    });
    expect(activeListeners).toBe(0);
  });

  it.each([
    { name: "silent child", code: 0, expected: { success: true, code: 0 } },
    { name: "non-zero exit", code: 1, expected: { success: false, code: 1 } },
    { name: "no exit code", code: null, expected: { success: false, code: null } },
  ])("$name", async ({ code, expected }) => {
    script({ git: { code } });
    const result = await runTool("git", [], null);
    expect(result).toEqual({
      stdout: "",
      stderr: "",
      timedOut: false,
      spawnFailed: false,
      ...expected,
    });
  });

  it("an error event appends its text to stderr and ends the run with code null", async () => {
    script({
      gh: {
        pieces: [
          { kind: "stderr", text: "algo" },
          { kind: "error", text: "pipe quebrado" },
          { kind: "stderr", text: "tarde demais" },
        ],
        code: 0,
      },
    });
    const result = await runTool("gh", [], null);
    expect(result).toEqual({
      success: false,
      stdout: "",
      stderr: "algo\npipe quebrado",
      code: null,
      timedOut: false,
      spawnFailed: false,
    });
  });

  it("ignores other children's events and everything after the close", async () => {
    let handle = 0;
    fake.handle("process.spawn", (args) => {
      handle = args.handle as number;
    });
    const lines: string[] = [];
    const run = runTool("git", [], null, { onLine: (t) => lines.push(t) });
    await vi.waitFor(() => expect(handle).not.toBe(0));
    fake.emit({ kind: "stdout", handle: handle + 1000, text: "de outro" });
    fake.emit({ kind: "close", handle: handle + 1000, code: 7 });
    fake.emit({ kind: "stdout", handle, text: "meu" });
    fake.emit({ kind: "close", handle, code: 0 });
    fake.emit({ kind: "stdout", handle, text: "depois" });
    fake.emit({ kind: "error", handle, text: "depois" });
    const result = await run;
    expect(result).toMatchObject({ stdout: "meu", stderr: "", code: 0, success: true });
    expect(lines).toEqual(["meu"]);
  });

  it("hands onSpawn a child whose write and kill reach this child", async () => {
    let handle = 0;
    fake.handle("process.spawn", (args) => {
      handle = args.handle as number;
    });
    fake.handle("process.write", () => undefined);
    fake.handle("process.kill", () => undefined);
    let child: ChildHandle | undefined;
    const run = runTool("gh", ["auth", "login"], null, { onSpawn: (c) => (child = c) });
    await vi.waitFor(() => expect(child).toBeDefined());
    await child!.write("\n");
    await child!.kill();
    fake.emit({ kind: "close", handle, code: 0 });
    await run;
    expect(fake.calls.filter((c) => c.cmd !== "process.spawn")).toEqual([
      { cmd: "process.write", args: { handle, data: "\n" } },
      { cmd: "process.kill", args: { handle } },
    ]);
  });

  it("a throwing callback does not break the run", async () => {
    script({ git: { pieces: [{ kind: "stdout", text: "x" }], code: 0 } });
    const result = await runTool("git", [], null, {
      onLine: () => {
        throw new Error("falha da tela");
      },
      onSpawn: () => {
        throw new Error("falha da tela");
      },
    });
    expect(result).toMatchObject({ success: true, stdout: "x" });
  });
});

describe("runTool time-out", () => {
  function hangingChild() {
    let handle = 0;
    let finishKill: (ok: boolean) => void = () => {};
    fake.handle("process.spawn", (args) => {
      handle = args.handle as number;
    });
    fake.handle(
      "process.kill",
      () =>
        new Promise<void>(
          (resolve, reject) =>
            (finishKill = (ok) => (ok ? resolve() : reject(new Error("não morreu")))),
        ),
    );
    return { handle: () => handle, finishKill: (ok: boolean) => finishKill(ok) };
  }

  const killCalls = () => fake.calls.filter((c) => c.cmd === "process.kill").length;

  it("a close after the time-out but before the kill completes keeps its code and stays timed out", async () => {
    vi.useFakeTimers();
    const child = hangingChild();
    const run = runTool("vercel", ["deploy"], null, { timeoutMs: 1000 });
    await vi.advanceTimersByTimeAsync(999);
    expect(killCalls()).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(killCalls()).toBe(1);
    fake.emit({ kind: "close", handle: child.handle(), code: 0 });
    child.finishKill(true);
    expect(await run).toMatchObject({
      success: false,
      timedOut: true,
      code: 0,
      spawnFailed: false,
    });
  });

  it.each([true, false])(
    "the kill completing first (succeeded: %s) ends with code null",
    async (ok) => {
      vi.useFakeTimers();
      const child = hangingChild();
      const run = runTool("git", [], null, { timeoutMs: 500 });
      await vi.advanceTimersByTimeAsync(0);
      fake.emit({ kind: "stdout", handle: child.handle(), text: "antes" });
      await vi.advanceTimersByTimeAsync(500);
      child.finishKill(ok);
      const result = await run;
      fake.emit({ kind: "close", handle: child.handle(), code: 0 });
      expect(result).toEqual({
        success: false,
        stdout: "antes",
        stderr: "",
        code: null,
        timedOut: true,
        spawnFailed: false,
      });
      expect(activeListeners).toBe(0);
    },
  );

  it("uses two minutes by default and counts from the start, not from the request", async () => {
    vi.useFakeTimers();
    let answerSpawn: () => void = () => {};
    fake.handle("process.spawn", () => new Promise<void>((resolve) => (answerSpawn = resolve)));
    fake.handle("process.kill", () => undefined);
    const run = runTool("git", [], null);
    await vi.advanceTimersByTimeAsync(200000);
    expect(killCalls()).toBe(0);
    answerSpawn();
    await vi.advanceTimersByTimeAsync(119999);
    expect(killCalls()).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(killCalls()).toBe(1);
    expect(await run).toMatchObject({ timedOut: true, code: null });
  });

  it("a run that closed in time never asks for a kill", async () => {
    vi.useFakeTimers();
    script({ git: { code: 0 } });
    fake.handle("process.kill", () => undefined);
    const run = runTool("git", [], null, { timeoutMs: 100 });
    await vi.advanceTimersByTimeAsync(0);
    expect((await run).success).toBe(true);
    await vi.advanceTimersByTimeAsync(1000);
    expect(killCalls()).toBe(0);
  });
});

describe("cleanOutput", () => {
  it.each([
    ["\u001b[31mfalhou\u001b[0m", "falhou"],
    ["\u001b[1;32m✓\u001b[39;22m pronto", "✓ pronto"],
    ["\u001b[?25l\u001b[2K\u001b[1Gbaixando", "baixando"],
    ["10%\r20%", "10%\n20%"],
    ["linha\r\nseguinte", "linha\r\nseguinte"],
    ["\u001b]0;titulo\u0007texto", "\u001b]0;titulo\u0007texto"],
    ["", ""],
  ])("%j → %j", (piece, expected) => {
    expect(cleanOutput(piece)).toBe(expected);
  });
});

describe("openClaudeCode", () => {
  const console8 = (folder: string) => [
    "/c",
    "start",
    "Claude Code",
    "/D",
    folder,
    "cmd",
    "/k",
    "claude",
  ];

  it.each([
    {
      folder: "C:\\Users\\Ana\\Documents\\VelartoProjects\\loja",
      passed: "C:\\Users\\Ana\\Documents\\VelartoProjects\\loja",
    },
    { folder: "C:\\Projetos\\loja\\", passed: "C:\\Projetos\\loja" },
    { folder: "C:\\Projetos\\loja\\/\\\\", passed: "C:\\Projetos\\loja" },
    {
      folder: "/home/ana/Documents/VelartoProjects/loja//",
      passed: "/home/ana/Documents/VelartoProjects/loja",
    },
  ])("starts claude-terminal with $passed", async ({ folder, passed }) => {
    script({ "claude-terminal": {} });
    await openClaudeCode(folder);
    expect(spawns).toHaveLength(1);
    expect(spawns[0]).toMatchObject({
      program: "claude-terminal",
      args: console8(passed),
      cwd: null,
      env: {},
    });
    expect(activeListeners).toBe(0);
    expect(processService.onEvent).not.toHaveBeenCalled();
  });

  it("adds the prompt as the ninth argument under claude-terminal-migrate", async () => {
    script({ "claude-terminal-migrate": {} });
    await openClaudeCode("C:\\p\\loja\\", "Migre tudo.");
    expect(spawns[0]).toMatchObject({
      program: "claude-terminal-migrate",
      args: [...console8("C:\\p\\loja"), "Migre tudo."],
      cwd: null,
      env: {},
    });
  });

  it("an empty prompt opens the plain console", async () => {
    script({ "claude-terminal": {} });
    await openClaudeCode("C:\\p\\loja", "");
    expect(programs()).toEqual(["claude-terminal"]);
  });

  it("rejects with the start failure and tries nothing else", async () => {
    script({ "claude-terminal": { fail: "pasta recusada" } });
    await expect(openClaudeCode("C:\\p\\a&b")).rejects.toThrow("pasta recusada");
    expect(programs()).toEqual(["claude-terminal"]);
  });
});

describe("openUrl and openFolder", () => {
  it("openUrl asks the opener and passes its refusal on", async () => {
    fake.handle("opener.openUrl", () => undefined);
    await openUrl("https://loja.vercel.app");
    expect(fake.calls).toEqual([
      { cmd: "opener.openUrl", args: { url: "https://loja.vercel.app" } },
    ]);
    fake.handle("opener.openUrl", () => {
      throw new Error("recusado");
    });
    await expect(openUrl("file:///etc")).rejects.toThrow("recusado");
  });

  it.each([
    { openOk: true, revealOk: true, cmds: ["opener.openPath"], error: null },
    { openOk: false, revealOk: true, cmds: ["opener.openPath", "opener.revealItem"], error: null },
    {
      openOk: false,
      revealOk: false,
      cmds: ["opener.openPath", "opener.revealItem"],
      error: "revelar falhou",
    },
  ])("open ok $openOk, reveal ok $revealOk", async ({ openOk, revealOk, cmds, error }) => {
    fake.handle("opener.openPath", () => {
      if (!openOk) throw new Error("abrir falhou");
    });
    fake.handle("opener.revealItem", () => {
      if (!revealOk) throw new Error("revelar falhou");
    });
    const done = openFolder("/home/ana/Documents/VelartoProjects/loja");
    if (error) await expect(done).rejects.toThrow(error);
    else await done;
    expect(fake.calls.map((c) => c.cmd)).toEqual(cmds);
    expect(
      fake.calls.every((c) => c.args.path === "/home/ana/Documents/VelartoProjects/loja"),
    ).toBe(true);
  });
});
