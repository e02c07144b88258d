import { readFileSync } from "node:fs";
import path from "node:path";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { VERCEL_OFFLINE_MESSAGE } from "./network";
import { runTool, type ToolResult } from "./runner";
import {
  failed,
  recordingChild,
  ScriptedTools,
  succeeded,
  type ToolCall,
} from "./setup/testing/scripted-tools";
import { operationError } from "./testing/operation-failure";
import { installFakeHost, type FakeHost } from "./testing/fake-host";
import { linkedProject, linkedProjectId } from "./vercel";
import {
  linkedProjectPresent,
  parseDotenv,
  PROJECT_LIST_FAILURE,
  listProjects,
  projectAddresses,
  PULL_FAILURE,
  pullProductionVariables,
  removeLinkedProject,
} from "./vercel-projects";

vi.mock("./runner", () => ({ runTool: vi.fn() }));

const FIXTURES = path.join(process.cwd(), "ui-core/fixtures/vercel-60.1.3");

/** What the Vercel CLI 60.1.3 printed against the simulated Vercel (app-life-outputs.e2e.ts). */
function recorded(name: string): ToolResult {
  return (
    JSON.parse(readFileSync(path.join(FIXTURES, `${name}.json`), "utf8")) as { result: ToolResult }
  ).result;
}

const FOLDER = "/p/loja";
const LINK = { projectId: "prj_loja", orgId: "team_ana", projectName: "loja" };
const RM = "vercel project rm prj_loja --scope team_ana";
const INSPECT = "vercel project inspect prj_loja --json --scope team_ana";
const OFFLINE = failed({
  stderr:
    "Vercel CLI 60.1.3 (Node.js 20.20.2)\nError: Not able to load user because of unexpected error: fetch failed",
});

let tools: ScriptedTools;
let host: FakeHost;
/** The folder's files, by path. */
let files: Map<string, string>;
/** Every write, in order. */
let writes: [string, string][];

beforeEach(() => {
  tools = new ScriptedTools();
  vi.mocked(runTool).mockImplementation(tools.run);
  files = new Map([[`${FOLDER}/.vercel/project.json`, JSON.stringify(LINK)]]);
  writes = [];
  host = installFakeHost();
  host.handle("path.join", ({ parts }) => (parts as string[]).join("/"));
  host.handle("path.basename", ({ path: p }) => path.posix.basename(p as string));
  host.handle("fs.exists", ({ path: p }) => files.has(p as string));
  host.handle("fs.readTextFile", ({ path: p }) => {
    const text = files.get(p as string);
    if (text === undefined) throw new Error(`no file ${String(p)}`);
    return text;
  });
  host.handle("fs.writeTextFile", ({ path: p, contents }) => {
    writes.push([p as string, contents as string]);
    files.set(p as string, contents as string);
  });
});

afterEach(() => host.uninstall());

describe("linkedProject", () => {
  it.each([
    [JSON.stringify(LINK), LINK, "prj_loja"],
    [
      '{"projectId":"prj_old","orgId":"team_ana"}',
      { projectId: "prj_old", orgId: "team_ana" },
      "prj_old",
    ],
    // Without its team the link names no project the app can find for sure.
    ['{"projectId":"prj_old"}', null, "prj_old"],
    ["{not json", null, null],
  ])("%s", async (text, link, id) => {
    files.set(`${FOLDER}/.vercel/project.json`, text);
    await expect(linkedProject(FOLDER)).resolves.toEqual(link);
    await expect(linkedProjectId(FOLDER)).resolves.toBe(id);
  });
});

describe("removeLinkedProject", () => {
  /** The removal as 60.1.3 printed it, its prompt answered through the child's input. */
  const removing = (name: string, written: string[][]) => (call: ToolCall) => {
    const child = recordingChild();
    written.push(child.written);
    call.options.onSpawn?.(child);
    for (const line of recorded(name).stderr.split("\n")) call.options.onLine?.(line, "stderr");
    return recorded(name);
  };

  it("removes the linked project by id in its own team, answering the prompt, and checks it went", async () => {
    const written: string[][] = [];
    tools.on(RM, removing("project-rm", written)).on(INSPECT, recorded("project-inspect-gone"));
    await expect(removeLinkedProject(FOLDER, "loja")).resolves.toBe("removed");
    expect(tools.lines).toEqual([RM, INSPECT]);
    expect(tools.calls[0]!.folder).toBeNull();
    expect(written).toEqual([["y\n"]]);
  });

  it.each([
    ["there", succeeded('{"id":"prj_loja","name":"loja"}'), true],
    ["gone", recorded("project-inspect-gone"), false],
  ])("is looked up beforehand by id in its team: %s", async (_what, inspected, present) => {
    tools.on(INSPECT, inspected);
    await expect(linkedProjectPresent(FOLDER, "loja")).resolves.toBe(present);
    expect(tools.lines).toEqual([INSPECT]);
  });

  it("answers a prompt that came before the child was known, once", async () => {
    const child = recordingChild();
    tools.on(RM, (call) => {
      call.options.onLine?.("? Are you sure? (y/N)", "stderr");
      call.options.onSpawn?.(child);
      call.options.onLine?.("? Are you sure? (y/N) y", "stderr");
      return recorded("project-rm");
    });
    tools.on(INSPECT, recorded("project-inspect-gone"));
    await removeLinkedProject(FOLDER, "loja");
    expect(child.written).toEqual(["y\n"]);
  });

  it("a project already gone is gone, without another look", async () => {
    tools.on(RM, removing("project-rm-gone", []));
    await expect(removeLinkedProject(FOLDER, "loja")).resolves.toBe("gone");
    expect(tools.lines).toEqual([RM]);
  });

  it("does not believe the CLI's success while the project is still there", async () => {
    tools.on(RM, removing("project-rm-failed-said-removed", []));
    tools.on(INSPECT, succeeded('{"id":"prj_loja","name":"loja"}'));
    const error = await operationError(removeLinkedProject(FOLDER, "loja"));
    expect(error.message).toBe(
      "A Vercel não confirmou a remoção do projeto “loja”. Clique em “Tentar novamente”.",
    );
    expect(error.details).toContain("Success! Project");
  });

  it.each([
    ["no internet", OFFLINE, VERCEL_OFFLINE_MESSAGE],
    [
      "a refusal",
      failed({ stderr: "Error: You don't have permission to delete this project." }),
      "A Vercel não deixou remover o projeto “loja”: sua conta não tem permissão para isso no time dele.",
    ],
    [
      "a team the account does not reach (60.1.3's words)",
      failed({
        stderr:
          "Vercel CLI 60.1.3 (Node.js 20.20.2)\nError: The specified scope does not exist\nLearn More: https://err.sh/vercel/scope-not-existent",
      }),
      "O projeto “loja” é de um time da Vercel que a conta conectada não alcança. Conecte a conta da Vercel dona do app e tente de novo.",
    ],
    [
      "anything else",
      failed({ stderr: "Error: boom" }),
      "Não foi possível remover o projeto “loja” da Vercel.",
    ],
  ])("words %s", async (_what, result, message) => {
    tools.on(RM, result);
    expect((await operationError(removeLinkedProject(FOLDER, "loja"))).message).toBe(message);
  });

  it("names the project's team when the app recorded it", async () => {
    tools.on(
      RM,
      failed({
        stderr:
          "Error: The specified scope does not exist\nLearn More: https://err.sh/vercel/scope-not-existent",
      }),
    );
    expect(
      (await operationError(removeLinkedProject(FOLDER, "loja", "Minha Agência"))).message,
    ).toBe(
      "O projeto “loja” está no time “Minha Agência” da Vercel, que a conta conectada não alcança. Conecte a conta da Vercel que participa desse time e tente de novo.",
    );
  });

  it.each([
    ["not linked", null, "not-linked"],
    [
      "linked to another project",
      JSON.stringify({ ...LINK, projectName: "outro" }),
      "other-project",
    ],
  ])("touches no project when the folder is %s", async (_what, text, code) => {
    if (text === null) files.clear();
    else files.set(`${FOLDER}/.vercel/project.json`, text);
    tools.on("vercel", succeeded());
    expect((await operationError(removeLinkedProject(FOLDER, "loja"))).code).toBe(code);
    expect(tools.calls).toEqual([]);
  });
});

describe("projectAddresses", () => {
  it("gives the production address of each project that has one, in one run", async () => {
    tools.on("vercel project ls", recorded("project-ls"));
    expect([...(await projectAddresses("team_ana"))].sort()).toEqual([
      ["cardapio", "https://cardapio.vercel.app"],
      ["loja-de-bolos", "https://loja-de-bolos.vercel.app"],
    ]);
    expect(tools.lines).toEqual(["vercel project ls --json --limit 100 --scope team_ana"]);
  });

  it("reads on while the listing has more pages", async () => {
    const page = (name: string, next: number | null) =>
      succeeded(
        JSON.stringify({
          projects: [
            { id: `prj_${name}`, name, latestProductionUrl: `https://${name}.vercel.app` },
          ],
          pagination: { count: 1, next, prev: null },
        }),
      );
    tools.on("vercel project ls --json --limit 100 --scope team_ana", page("a", 1799076300349));
    tools.on(
      "vercel project ls --json --limit 100 --next 1799076300349 --scope team_ana",
      page("b", null),
    );
    expect(await listProjects("team_ana")).toEqual([
      { id: "prj_a", name: "a", address: "https://a.vercel.app" },
      { id: "prj_b", name: "b", address: "https://b.vercel.app" },
    ]);
  });

  it.each([
    ["no internet", OFFLINE, VERCEL_OFFLINE_MESSAGE],
    ["an answer that is no list", succeeded("{}"), PROJECT_LIST_FAILURE],
  ])("words %s", async (_what, result, message) => {
    tools.on("vercel project ls", result);
    expect((await operationError(projectAddresses("team_ana"))).message).toBe(message);
  });
});

describe("parseDotenv", () => {
  it.each([
    {
      what: "the file 60.1.3 wrote, quotes inside left as they are",
      text: readFileSync(path.join(FIXTURES, "env-pull-production.env"), "utf8"),
      expected: {
        NEXT_PUBLIC_API_URL: "https://api.velarto.app/api/v1",
        NEXT_PUBLIC_PROJECT_KEY: 'pk_"9f3b"\\x #1',
      },
    },
    { what: "escaped line breaks", text: 'A="one\\ntwo\\r"\r\n', expected: { A: "one\ntwo\r" } },
    {
      what: "comments, export, single quotes, bare values",
      text: "# comment\n\nexport B='lit\\n'\nC=plain value # note\nnot an assignment\n",
      expected: { B: "lit\\n", C: "plain value" },
    },
    { what: "an empty value", text: 'EMPTY=""\n', expected: { EMPTY: "" } },
  ])("$what", ({ text, expected }) => {
    expect(parseDotenv(text)).toEqual(expected);
  });
});

describe("pullProductionVariables", () => {
  const PULLED = `${FOLDER}/.vercel/.env.production.local`;
  const PULL = "vercel env pull .vercel/.env.production.local --environment production --yes";
  const FILE = readFileSync(path.join(FIXTURES, "env-pull-production.env"), "utf8");

  /** The pull as 60.1.3 did it: the file written, its usual lines printed. */
  const pulling = (text: string) => () => {
    files.set(PULLED, text);
    return recorded("env-pull-production");
  };

  it("reads the linked project's production variables back and leaves no values in .vercel/", async () => {
    files.set(PULLED, '# Created by Vercel CLI\nOLD="stale"\n');
    tools.on(PULL, pulling(FILE));
    await expect(pullProductionVariables(FOLDER)).resolves.toEqual(parseDotenv(FILE));
    expect(tools.calls[0]!.folder).toBe(FOLDER);
    // Emptied first, so the CLI merges nothing stale into the new file; emptied after reading.
    expect(writes).toEqual([
      [PULLED, ""],
      [PULLED, ""],
    ]);
  });

  it("leaves out a Sensitive variable, whose value Vercel never gives back", async () => {
    tools.on(PULL, pulling('# Created by Vercel CLI\nA="1"\nSECRET="[SENSITIVE]"\n'));
    await expect(pullProductionVariables(FOLDER)).resolves.toEqual({ A: "1" });
  });

  it("fails without a link, or with the CLI's failure worded", async () => {
    tools.on(PULL, OFFLINE);
    expect((await operationError(pullProductionVariables(FOLDER))).message).toBe(
      VERCEL_OFFLINE_MESSAGE,
    );
    tools.on(PULL, failed({ stderr: "Error: boom" }));
    expect((await operationError(pullProductionVariables(FOLDER))).message).toBe(PULL_FAILURE);
    files.clear();
    expect((await operationError(pullProductionVariables(FOLDER))).code).toBe("not-linked");
  });
});
