import { afterEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, screen } from "@testing-library/preact";
import {
  REQUIREMENT_BY_ID,
  type RequirementId,
  type RequirementState,
} from "../../ui-core/setup/requirements";
import { RequirementRow } from "./RequirementRow";

vi.mock("../../ui-core/runner", () => ({ openUrl: vi.fn(async () => {}) }));

afterEach(cleanup);

function row(
  id: RequirementId,
  state: RequirementState,
  opts: { busy?: boolean; wide?: boolean } = {},
) {
  const actions = {
    onFix: vi.fn(),
    onSwitch: vi.fn(),
    onDisconnect: vi.fn(),
    onCheckAgain: vi.fn(),
  };
  const view = render(
    <ul>
      <RequirementRow
        item={{ req: REQUIREMENT_BY_ID[id], state }}
        busy={opts.busy ?? false}
        wide={opts.wide ?? true}
        {...actions}
      />
    </ul>,
  );
  const li = view.container.querySelector("li")!;
  const secondLine = li.querySelector("p + p")!.textContent;
  return { ...actions, li, secondLine };
}

const GITHUB_PROMPT = {
  message: "Confirme o código abaixo na página do GitHub que abriu no navegador.",
  code: "ABCD-1234",
  url: "https://github.com/login/device",
};

describe("RequirementRow", () => {
  it.each<[string, RequirementId, RequirementState, string]>([
    [
      "a tool that is ok shows its version",
      "node",
      { status: "ok", detail: "v22.12.0" },
      "v22.12.0",
    ],
    [
      "an ok tool without a version shows its description",
      "git",
      { status: "ok" },
      "Guarda o histórico do código",
    ],
    [
      "an account shows who is connected",
      "github-auth",
      { status: "ok", detail: "octocat" },
      "Conectado como octocat",
    ],
    [
      "an ok account without a name shows its description",
      "vercel-auth",
      { status: "ok" },
      "Onde o app fica no ar",
    ],
    [
      "a running action shows its progress",
      "gh",
      { status: "working", progress: "Baixando..." },
      "Baixando...",
    ],
    [
      "a missing tool shows its description",
      "claude",
      { status: "missing" },
      "Assistente que edita os apps",
    ],
    [
      "a failure shows the description",
      "vercel",
      { status: "error", message: "Falhou." },
      "Ferramenta de publicação",
    ],
    [
      "a check shows the description",
      "node",
      { status: "checking" },
      "Motor que roda os aplicativos",
    ],
  ])("%s", (_name, id, state, expected) => {
    const { secondLine } = row(id, state);
    expect(secondLine).toBe(expected);
    expect(screen.getByText(REQUIREMENT_BY_ID[id].label)).toBeTruthy();
  });

  it.each<[string, RequirementId, RequirementState, string | null]>([
    ["checking: a spinner named Verificando", "node", { status: "checking" }, null],
    ["ok tool: the Instalado pill", "node", { status: "ok" }, "Instalado"],
    ["ok account: the Conectado pill", "github-auth", { status: "ok" }, "Conectado"],
  ])("status control for %s", (_name, id, state, pill) => {
    row(id, state);
    if (pill === null) expect(screen.getByRole("img", { name: "Verificando" })).toBeTruthy();
    else expect(screen.getByText(pill).textContent).toBe(pill);
    expect(screen.queryAllByRole("button", { name: /Instalar|Conectar|Tentar/ })).toEqual([]);
  });

  it.each<[RequirementId, RequirementState["status"], boolean, string]>([
    ["node", "missing", true, "Instalar Node.js"],
    ["node", "missing", false, "Instalar"],
    ["github-auth", "missing", true, "Conectar Conta do GitHub"],
    ["github-auth", "missing", false, "Conectar"],
    ["vercel", "error", true, "Tentar de novo"],
    ["vercel-auth", "error", false, "Tentar"],
  ])("the fix button of %s (%s, wide %s) reads %s and fixes", (id, status, wide, label) => {
    const state = (
      status === "error" ? { status, message: "Falhou." } : { status }
    ) as RequirementState;
    const { onFix } = row(id, state, { wide });
    const button = screen.getByRole("button", { name: label }) as HTMLButtonElement;
    expect(button.disabled).toBe(false);
    fireEvent.click(button);
    expect(onFix).toHaveBeenCalledTimes(1);
  });

  it("tints a working row and shows the login box only once there is a code or a page", () => {
    const { li } = row("github-auth", {
      status: "working",
      progress: "Abrindo o GitHub no navegador...",
      prompt: { message: "Abrindo o GitHub no navegador..." },
    });
    expect(li.className).toContain("bg-brand-500/4");
    expect(screen.queryByText("Aguardando sua confirmação no navegador...")).toBeNull();
    cleanup();
    row("github-auth", {
      status: "working",
      progress: GITHUB_PROMPT.message,
      prompt: GITHUB_PROMPT,
    });
    expect(screen.getByText("ABCD-1234")).toBeTruthy();
    expect(screen.getByText("Aguardando sua confirmação no navegador...")).toBeTruthy();
  });

  it("shows the failure with its technical details", () => {
    row("claude", {
      status: "error",
      message: "Não foi possível baixar o Claude Code.",
      details: "npm error code ENOTFOUND",
    });
    expect(screen.getByText("Não foi possível baixar o Claude Code.")).toBeTruthy();
    const summary = screen.getByText("Detalhes técnicos (para suporte)");
    expect((summary.closest("details") as HTMLDetailsElement).open).toBe(false);
    expect(screen.getByText("npm error code ENOTFOUND")).toBeTruthy();
  });

  it("shows the command to install by hand, copies it and looks again when asked", async () => {
    const writeText = vi.fn(async (_text: string) => {});
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    const { onCheckAgain } = row("gh", {
      status: "error",
      message: "Este computador não tem um serviço de instalação de programas.",
      command: "sudo apt install -y gh",
    });
    expect(screen.getByText("sudo apt install -y gh")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Copiar comando" }));
    await screen.findByRole("button", { name: "Copiado!" });
    expect(writeText).toHaveBeenCalledWith("sudo apt install -y gh");
    fireEvent.click(screen.getByRole("button", { name: "Verificar de novo" }));
    expect(onCheckAgain).toHaveBeenCalledTimes(1);
  });

  it("offers no command box to a failure without a command, and no check while busy", () => {
    row("gh", { status: "error", message: "Falhou." });
    expect(screen.queryByRole("button", { name: "Verificar de novo" })).toBeNull();
    cleanup();
    row(
      "gh",
      { status: "error", message: "Falhou.", command: "sudo dnf install -y gh" },
      { busy: true },
    );
    expect(
      (screen.getByRole("button", { name: "Verificar de novo" }) as HTMLButtonElement).disabled,
    ).toBe(true);
  });

  it("shows no technical details block for a failure without details", () => {
    row("claude", { status: "error", message: "Falhou." });
    expect(screen.getByText("Falhou.")).toBeTruthy();
    expect(screen.queryByText("Detalhes técnicos (para suporte)")).toBeNull();
  });

  it.each<[RequirementId, boolean]>([
    ["github-auth", true],
    ["gh", false],
  ])("offers account actions on an ok row of %s: %s", (id, shown) => {
    row(id, { status: "ok", detail: "x" });
    expect(screen.queryByRole("button", { name: "Trocar Conta" }) !== null).toBe(shown);
    expect(screen.queryByRole("button", { name: "Desconectar" }) !== null).toBe(shown);
  });
});
