import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  askClaudeToFixBuild,
  CLAUDE_NOT_OPENED,
  FIX_BUILD_PROMPT,
  isFixingBuild,
  LOG_UNAVAILABLE,
  onFixingBuildChange,
  REPORT_NOT_WRITTEN,
} from "./build-fix";
import { BUILD_LOG_LINES, classifyVercelFailure } from "./classify";
import { VERCEL_OFFLINE_MESSAGE } from "./network";
import { openClaudeCode, runTool, type ToolResult } from "./runner";
import {
  deferred,
  failed,
  notInstalled,
  result,
  ScriptedTools,
} from "./setup/testing/scripted-tools";
import { installFakeHost, type FakeHost } from "./testing/fake-host";
import { PLATFORMS, recorded } from "./testing/recordings";
import type { ProjectRecord } from "./store";

vi.mock("./runner", () => ({ runTool: vi.fn(), openClaudeCode: vi.fn() }));

const FOLDER = "/home/ana/Documents/VelartoProjects/loja-de-bolos";
const REPORT = `${FOLDER}/.vercel/falha-da-publicacao.txt`;
/** The app, with the team its deployments belong to. */
const PROJECT: ProjectRecord = {
  id: "17",
  name: "loja-de-bolos",
  vercelUrl: "https://loja-de-bolos.vercel.app",
  localPath: FOLDER,
  apiKey: "pk",
  createdAt: "2026-12-01T10:00:00.000Z",
  vercelTeamId: "team_ana",
};
const DEPLOYMENT = "https://loja-de-bolos-0g1nyefof-ana-velartos-projects.vercel.app";

let tools: ScriptedTools;
let host: FakeHost;
let written: Map<string, string>;

beforeEach(() => {
  tools = new ScriptedTools();
  vi.mocked(runTool).mockImplementation(tools.run);
  vi.mocked(openClaudeCode).mockReset().mockResolvedValue(undefined);
  written = new Map();
  host = installFakeHost();
  host.handle("path.join", ({ parts }) => (parts as string[]).join("/"));
  host.handle("fs.mkdir", () => undefined);
  host.handle("fs.writeTextFile", ({ path: file, contents }) => {
    written.set(file as string, contents as string);
  });
});

afterEach(() => host.uninstall());

/** The build's lines as the report file holds them, after its two heading lines and a blank one. */
const reportedLines = (report: string | undefined) => report?.split("\n").slice(3, -1) ?? [];

describe("askClaudeToFixBuild", () => {
  it("writes the build's last lines and opens Claude Code with the request to read them", async () => {
    const log = Array.from({ length: 30 }, (_, i) => `linha ${i + 1}`).join("\n");
    expect(await askClaudeToFixBuild(FOLDER, { log })).toEqual({ kind: "opened" });
    expect(reportedLines(written.get(REPORT))).toEqual(
      Array.from({ length: BUILD_LOG_LINES }, (_, i) => `linha ${i + 11}`),
    );
    expect(openClaudeCode).toHaveBeenCalledExactlyOnceWith(FOLDER, FIX_BUILD_PROMPT);
    expect(tools.calls).toEqual([]);
  });

  it.each(PLATFORMS)(
    "writes the build's own last lines from a failed publication recorded on %s",
    async (platform) => {
      const atHand = classifyVercelFailure(5, recorded("deploy-build-failed", platform), "x");
      await askClaudeToFixBuild(FOLDER, { log: atHand.details ?? "" });
      const lines = reportedLines(written.get(REPORT));
      expect(lines.slice(-4)).toEqual([
        'Error occurred prerendering page "/". Read more: https://nextjs.org/docs/messages/prerender-error',
        "TypeError: fetch failed",
        "at async Page (/vercel/path0/.next/server/app/page.js:1:2345)",
        'Error: Command "npm run build" exited with 1',
      ]);
      expect(lines.join("\n")).not.toMatch(/Vercel CLI 60|\r|\d{4}-\d\d-\d\dT/);
      expect(tools.calls).toEqual([]);
    },
  );

  it("writes the same lines whether the failure is at hand or fetched from Vercel", async () => {
    // The publication's own output, as the failure panel holds it.
    const atHand = classifyVercelFailure(5, recorded("deploy-build-failed"), "x").details ?? "";
    await askClaudeToFixBuild(FOLDER, { log: atHand });
    const fromPublication = written.get(REPORT);

    written.clear();
    tools.on(
      `vercel inspect ${DEPLOYMENT} --logs --scope team_ana`,
      recorded("inspect-logs-failed"),
    );
    expect(await askClaudeToFixBuild(FOLDER, { deployment: DEPLOYMENT, project: PROJECT })).toEqual(
      {
        kind: "opened",
      },
    );
    const fromVercel = written.get(REPORT);

    expect(fromVercel).toBe(fromPublication);
    const lines = reportedLines(fromVercel);
    expect(lines).toHaveLength(BUILD_LOG_LINES);
    expect(lines).toContain(
      "Type error: Block-scoped variable 'total' used before its declaration.",
    );
    expect(lines.at(-1)).toBe('Error: Command "npm run build" exited with 1');
    expect(lines.join("\n")).not.toMatch(/Vercel CLI 60|status|\d{4}-\d\d-\d\dT/);
    expect(tools.calls[0]).toMatchObject({ folder: FOLDER, options: { timeoutMs: 60000 } });
  });

  it.each([
    [
      "no credentials",
      failed({
        stderr:
          "Vercel CLI 60.1.3\nError: No existing credentials found. Please run `vercel login`",
      }),
      "A conta da Vercel não está conectada.\nVercel CLI 60.1.3\nError: No existing credentials found. Please run `vercel login`",
    ],
    [
      "a deployment Vercel does not know",
      failed({
        stderr:
          'Vercel CLI 60.1.3\nError: Can\'t find the deployment "loja-x.vercel.app" under the context "ana"',
      }),
      'Vercel CLI 60.1.3\nError: Can\'t find the deployment "loja-x.vercel.app" under the context "ana"',
    ],
    [
      "a CLI that answers too late",
      result({ success: false, code: null, timedOut: true, stderr: "Fetching deployment…" }),
      "A Vercel demorou demais para responder. Tente novamente.\nFetching deployment…",
    ],
    [
      "a CLI that is gone",
      notInstalled(),
      "A Vercel não está instalada neste computador.\nprograma não encontrado",
    ],
    [
      "offline (the CLI prints its banner alone)",
      failed({ stderr: "Vercel CLI 60.1.3" }),
      `${VERCEL_OFFLINE_MESSAGE}\nVercel CLI 60.1.3`,
    ],
  ])(
    "%s: says the log could not be had, writes nothing, opens nothing",
    async (_label, answer, details) => {
      tools.on("vercel inspect", answer);
      expect(
        await askClaudeToFixBuild(FOLDER, { deployment: DEPLOYMENT, project: PROJECT }),
      ).toEqual({
        kind: "failed",
        message: LOG_UNAVAILABLE,
        details,
      });
      expect(written.size).toBe(0);
      expect(openClaudeCode).not.toHaveBeenCalled();
      expect(isFixingBuild(FOLDER)).toBe(false);
    },
  );

  it("a report that cannot be written opens nothing; a console that cannot open says so", async () => {
    host.handle("fs.writeTextFile", () => {
      throw new Error("Caminho não permitido: /x");
    });
    expect(await askClaudeToFixBuild(FOLDER, { log: "Failed to compile." })).toEqual({
      kind: "failed",
      message: REPORT_NOT_WRITTEN,
      details: "Caminho não permitido: /x",
    });
    expect(openClaudeCode).not.toHaveBeenCalled();

    host.handle("fs.writeTextFile", () => undefined);
    vi.mocked(openClaudeCode).mockRejectedValue(new Error("Pasta não permitida para o console"));
    expect(await askClaudeToFixBuild(FOLDER, { log: "Failed to compile." })).toEqual({
      kind: "failed",
      message: CLAUDE_NOT_OPENED,
      details: "Pasta não permitida para o console",
    });
  });

  it("prepares one request per app at a time; another app's runs beside it", async () => {
    const slow = deferred<ToolResult>();
    tools.on(`vercel inspect ${DEPLOYMENT} --logs --scope team_ana`, () => slow.promise);
    const seen: boolean[] = [];
    const unsubscribe = onFixingBuildChange(() => seen.push(isFixingBuild(FOLDER)));

    const first = askClaudeToFixBuild(FOLDER, { deployment: DEPLOYMENT, project: PROJECT });
    expect(isFixingBuild(FOLDER)).toBe(true);
    // A second click seconds later, from the card or from the versions: nothing more happens.
    expect(await askClaudeToFixBuild(FOLDER, { deployment: DEPLOYMENT, project: PROJECT })).toEqual(
      {
        kind: "busy",
      },
    );
    expect(await askClaudeToFixBuild(FOLDER, { log: "Failed to compile." })).toEqual({
      kind: "busy",
    });
    expect(await askClaudeToFixBuild("/p/outro-app", { log: "Failed to compile." })).toEqual({
      kind: "opened",
    });

    slow.resolve(recorded("inspect-logs-failed"));
    expect(await first).toEqual({ kind: "opened" });
    expect(isFixingBuild(FOLDER)).toBe(false);
    expect(tools.lines).toEqual([`vercel inspect ${DEPLOYMENT} --logs --scope team_ana`]);
    expect(vi.mocked(openClaudeCode).mock.calls.map(([folder]) => folder)).toEqual([
      "/p/outro-app",
      FOLDER,
    ]);
    unsubscribe();
    // This app's start and end; the other app's start and end, read for this app.
    expect(seen).toEqual([true, true, true, false]);

    // Once it is over, the next click is a new request.
    tools.on(
      `vercel inspect ${DEPLOYMENT} --logs --scope team_ana`,
      recorded("inspect-logs-failed"),
    );
    expect(await askClaudeToFixBuild(FOLDER, { deployment: DEPLOYMENT, project: PROJECT })).toEqual(
      {
        kind: "opened",
      },
    );
    expect(openClaudeCode).toHaveBeenCalledTimes(3);
  });
});
