import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/preact";
import { setSystemFacts } from "../../ui-core/system";
import { SetupPanel, shouldShowFullPanel } from "./SetupPanel";
import { SetupDialog } from "./SetupDialog";
import { ALL_READY, OK_TOOLS, setupDouble, type StateTable } from "./testing/setup-double";

beforeEach(() => setSystemFacts({ os: "windows", distribution: null }));
afterEach(() => {
  cleanup();
  setSystemFacts(null);
});

const NOTE_START = "Durante a instalação, o Windows pode perguntar";
const note = () =>
  screen.queryByText((_, el) => el?.tagName === "P" && !!el.textContent?.startsWith(NOTE_START));
const bar = () => screen.queryByRole("progressbar");
const fill = () => bar()!.firstElementChild as HTMLElement;
const fixAllButton = () =>
  screen.queryByRole("button", { name: /Corrigir e Instalar Tudo|Preparando\.\.\./ });
const recheckButton = () => screen.queryByRole("button", { name: "Verificar de novo" });

// Five of seven ready: the Vercel account and Claude Code still missing.
const FIVE_OF_SEVEN: StateTable = {
  ...OK_TOOLS,
  claude: { status: "missing" },
  "github-auth": { status: "ok", detail: "octocat" },
  "vercel-auth": { status: "missing" },
};

describe("SetupPanel", () => {
  it("during the first check shows no full panel and an empty, quiet compact one", () => {
    const setup = setupDouble();
    expect(shouldShowFullPanel(setup, null)).toBe(false);
    render(<SetupDialog open onClose={() => {}} setup={setup} />);
    const dialog = screen.getByRole("dialog", { name: "Preparação do computador" });
    expect(within(dialog).getByText("Verificando o que já está instalado...")).toBeTruthy();
    expect(within(dialog).getByRole("heading", { name: "Preparar o computador" })).toBeTruthy();
    expect(bar()!.getAttribute("aria-valuenow")).toBe("0");
    expect(fill().style.width).toBe("0%");
    expect(fixAllButton()).toBeNull();
    expect(note()).toBeNull();
    expect(within(dialog).getAllByRole("img", { name: "Verificando" })).toHaveLength(7);
    expect(recheckButton()).toBeNull();
  });

  it("with five of seven ready counts them, fills 71% and fixes everything on request", () => {
    const setup = setupDouble(FIVE_OF_SEVEN);
    render(<SetupPanel setup={setup} />);
    expect(screen.getByText("5 de 7 itens prontos. Um clique resolve o resto.")).toBeTruthy();
    expect(bar()!.getAttribute("aria-valuenow")).toBe("71");
    expect(fill().style.width).toBe("71%");
    expect(note()!.textContent).toBe(
      "Durante a instalação, o Windows pode perguntar se permite alterações no computador. Clique em “Sim”.",
    );
    fireEvent.click(fixAllButton()!);
    expect(setup.fixAll).toHaveBeenCalledTimes(1);
  });

  it("after a failure says what is left instead of promising one click", () => {
    render(
      <SetupPanel
        setup={setupDouble({
          ...OK_TOOLS,
          git: { status: "error", message: "Não foi possível baixar o Git." },
          "github-auth": { status: "ok", detail: "octocat" },
          "vercel-auth": { status: "missing" },
        })}
      />,
    );
    expect(
      screen.getByText(
        "5 de 7 itens prontos. Falta Git e Conta da Vercel: o motivo está em cada item.",
      ),
    ).toBeTruthy();
  });

  it("on Linux the note names the system's password prompt, never Windows", () => {
    setSystemFacts({ os: "linux", distribution: "debian" });
    render(<SetupPanel setup={setupDouble(FIVE_OF_SEVEN)} />);
    expect(note()).toBeNull();
    expect(
      screen.getByText(
        "Durante a instalação, o sistema pode pedir a sua senha de usuário para instalar programas. Digite-a e confirme.",
      ),
    ).toBeTruthy();
    expect(document.body.textContent).not.toMatch(/Windows|winget|Microsoft/);
  });

  it("while an action runs disables every control and keeps a disabled fix-all", () => {
    const setup = setupDouble(
      {
        ...FIVE_OF_SEVEN,
        node: { status: "error", message: "Falhou." },
        claude: { status: "working", progress: "Baixando..." },
      },
      true,
    );
    render(<SetupPanel setup={setup} />);
    expect(screen.getByText("Trabalhando nisso. Você pode acompanhar abaixo.")).toBeTruthy();
    const fixAll = fixAllButton() as HTMLButtonElement;
    expect(fixAll.textContent).toBe("Preparando...");
    expect(fixAll.disabled).toBe(true);
    const controls = [
      "Tentar de novo",
      "Conectar Conta da Vercel",
      "Trocar Conta",
      "Desconectar",
      "Verificar de novo",
    ].map((name) => screen.getByRole("button", { name }) as HTMLButtonElement);
    for (const control of controls) expect(control.disabled, control.textContent!).toBe(true);
    // Nothing else in the panel is left clickable.
    const enabled = screen
      .getAllByRole("button")
      .filter((button) => !(button as HTMLButtonElement).disabled);
    expect(enabled).toEqual([]);
  });

  it.each<[string, StateTable, boolean]>([
    ["tools and accounts pending", FIVE_OF_SEVEN, true],
    [
      "only accounts pending",
      { ...OK_TOOLS, "github-auth": { status: "missing" }, "vercel-auth": { status: "missing" } },
      false,
    ],
    ["a tool failed", { ...ALL_READY, gh: { status: "error", message: "x" } }, true],
    ["still checking", { node: { status: "missing" } }, false],
  ])("with %s shows the Windows note: %s", (_name, states, shown) => {
    render(<SetupPanel setup={setupDouble(states)} />);
    expect(note() !== null).toBe(shown);
  });

  it("follows the controller: the note goes once only accounts are pending", () => {
    const setup = setupDouble(FIVE_OF_SEVEN);
    render(<SetupPanel setup={setup} />);
    expect(note()).not.toBeNull();
    act(() => setup.publish({ states: { claude: { status: "ok", detail: "2.1.346" } } }));
    expect(note()).toBeNull();
    expect(screen.getByText("6 de 7 itens prontos. Um clique resolve o resto.")).toBeTruthy();
  });

  it("when ready says so, without bar, fix-all or note", () => {
    render(<SetupPanel setup={setupDouble(ALL_READY)} />);
    expect(screen.getByRole("heading", { name: "Tudo pronto!" })).toBeTruthy();
    expect(screen.getByText("Este computador já pode criar aplicativos.")).toBeTruthy();
    expect(bar()).toBeNull();
    expect(fixAllButton()).toBeNull();
    expect(note()).toBeNull();
  });

  it.each([
    [false, true],
    [true, false],
  ])("compact %s shows the icon tile and 'Verificar de novo': %s", (compact, shown) => {
    const setup = setupDouble(FIVE_OF_SEVEN);
    const { container } = render(<SetupPanel setup={setup} compact={compact} />);
    expect(container.querySelector("[data-panel-icon]") !== null).toBe(shown);
    expect(recheckButton() !== null).toBe(shown);
    if (shown) {
      fireEvent.click(recheckButton()!);
      expect(setup.recheck).toHaveBeenCalledTimes(1);
    }
  });

  it("lists the seven requirements in catalogue order and sends each row's actions", () => {
    const setup = setupDouble(FIVE_OF_SEVEN);
    const { container } = render(<SetupPanel setup={setup} />);
    const ids = [...container.querySelectorAll("li[data-requirement]")].map((li) =>
      li.getAttribute("data-requirement"),
    );
    expect(ids).toEqual(["node", "git", "gh", "github-auth", "vercel", "vercel-auth", "claude"]);
    fireEvent.click(screen.getByRole("button", { name: "Instalar Claude Code" }));
    expect(setup.fix).toHaveBeenCalledWith("claude");
    fireEvent.click(screen.getByRole("button", { name: "Trocar Conta" }));
    expect(setup.switchAccount).toHaveBeenCalledWith("github-auth");
  });
});

describe("shouldShowFullPanel", () => {
  it.each<[string, StateTable, boolean, "setup" | "new-project" | null, boolean]>([
    ["checking", {}, false, null, false],
    ["needs setup", FIVE_OF_SEVEN, false, null, true],
    ["needs setup, setup dialog open", FIVE_OF_SEVEN, false, "setup", false],
    ["needs setup, new-project dialog open", FIVE_OF_SEVEN, false, "new-project", false],
    ["busy and checking rows", { node: { status: "working", progress: "..." } }, true, null, true],
    ["ready", ALL_READY, false, null, false],
    ["ready while an action runs", ALL_READY, true, null, false],
  ])("%s → %s", (_name, states, busy, openDialog, shown) => {
    expect(shouldShowFullPanel(setupDouble(states, busy), openDialog)).toBe(shown);
  });
});
