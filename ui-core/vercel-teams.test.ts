import { beforeEach, describe, expect, it, vi } from "vitest";
import { CreationError } from "./creation-error";
import { runTool } from "./runner";
import { failed, ScriptedTools, succeeded } from "./setup/testing/scripted-tools";
import {
  choosePlace,
  creationTeam,
  creationTeams,
  loadVercelAccount,
  rememberedTeam,
  TEAMS_LOOKUP_FAILURE,
} from "./vercel-teams";

vi.mock("./runner", () => ({ runTool: vi.fn() }));

const USER = "vercel api /v2/user --raw";
const TEAMS = "vercel api /v2/teams --raw";
// The bodies as `vercel api --raw` prints them: one line, the API's own fields.
const user = (defaultTeamId: string | null) =>
  JSON.stringify({
    user: { id: "usr_ana", username: "ana", defaultTeamId, version: "northstar" },
  });
const teams = (...listed: [string, string, string][]) =>
  JSON.stringify({
    teams: listed.map(([id, slug, role]) => ({
      id,
      slug,
      name: slug === "ana-projects" ? "ana's projects" : slug,
      membership: { role, confirmed: true },
    })),
    pagination: { count: listed.length, next: null, prev: null },
  });

let tools: ScriptedTools;

beforeEach(() => {
  window.localStorage.clear();
  tools = new ScriptedTools();
  vi.mocked(runTool).mockImplementation(tools.run);
});

describe("the account's teams", () => {
  it("the personal team first, then the others with whether the user owns them", async () => {
    tools
      .on(USER, succeeded(user("team_ana")))
      .on(
        TEAMS,
        succeeded(
          teams(
            ["team_cliente", "cliente-acme", "MEMBER"],
            ["team_agencia", "agencia", "OWNER"],
            ["team_ana", "ana-projects", "OWNER"],
          ),
        ),
      );
    const account = await loadVercelAccount(1);
    expect(account.teams.map((t) => [t.id, t.personal, t.owner])).toEqual([
      ["team_ana", true, true],
      ["team_cliente", false, false],
      ["team_agencia", false, true],
    ]);
    expect(creationTeams(account).map((t) => t.id)).toEqual(["team_ana", "team_agencia"]);
    expect(creationTeam(account, "team_cliente").id).toBe("team_ana");
    expect(creationTeam(account, "team_agencia").id).toBe("team_agencia");
  });

  it("an older account without a default team is its own user's scope", async () => {
    tools.on(USER, succeeded(user(null))).on(TEAMS, succeeded(teams()));
    const account = await loadVercelAccount(1);
    expect(account.teams).toEqual([
      { id: "usr_ana", slug: "ana", name: "ana", personal: true, owner: true },
    ]);
  });

  it.each([
    ["an answer that is no user", succeeded("{}"), succeeded(teams())],
    ["an answer that is no list", succeeded(user("team_ana")), succeeded("<html>")],
  ])("%s is never read as an account without teams", async (_case, userAnswer, teamsAnswer) => {
    tools.on(USER, userAnswer).on(TEAMS, teamsAnswer);
    const error = await loadVercelAccount(2).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(CreationError);
    expect(error).toMatchObject({ step: 2, message: TEAMS_LOOKUP_FAILURE });
  });

  it("a CLI that cannot ask says why, as any Vercel run does", async () => {
    tools
      .on(
        USER,
        failed({ stderr: "Error: No existing credentials found. Please run `vercel login`" }),
      )
      .on(TEAMS, succeeded(teams()));
    await expect(loadVercelAccount(1)).rejects.toMatchObject({
      message: "A conta da Vercel não está conectada.",
    });
  });

  it("the team chosen in the dialog is remembered; one not offered is not", () => {
    const personal = { id: "team_ana", slug: "ana", name: "ana", personal: true, owner: true };
    const agency = {
      id: "team_agencia",
      slug: "agencia",
      name: "agencia",
      personal: false,
      owner: true,
    };
    const places = { severalTeams: true, offered: [personal, agency], chosen: personal };
    expect(choosePlace(places, "team_cliente")).toBe(places);
    expect(rememberedTeam()).toBeNull();
    expect(choosePlace(places, "team_agencia").chosen).toBe(agency);
    expect(rememberedTeam()).toBe("team_agencia");
  });
});
