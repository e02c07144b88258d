import { afterEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, screen, within } from "@testing-library/preact";
import { SetupDialog } from "./SetupDialog";
import { ALL_READY, setupDouble, setWindowNarrow } from "./testing/setup-double";

afterEach(cleanup);

describe("SetupDialog", () => {
  it("holds the compact panel under its title and description", () => {
    render(<SetupDialog open onClose={() => {}} setup={setupDouble(ALL_READY)} />);
    const dialog = screen.getByRole("dialog", { name: "Preparação do computador" });
    expect(
      within(dialog).getByText(
        "Programas e contas que o Velarto usa para criar e publicar seus apps.",
      ),
    ).toBeTruthy();
    expect(dialog.className).toContain("sm:max-w-xl");
    expect(within(dialog).getByRole("heading", { name: "Tudo pronto!" })).toBeTruthy();
    expect(within(dialog).queryByRole("button", { name: "Verificar de novo" })).toBeNull();
  });

  it.each([
    ["Escape", () => fireEvent.keyDown(window, { key: "Escape" })],
    ["the close button", () => fireEvent.click(screen.getByRole("button", { name: "Fechar" }))],
  ])("closes on %s also while an action runs, without touching it", (_name, close) => {
    const onClose = vi.fn();
    const setup = setupDouble({ node: { status: "working", progress: "Baixando..." } }, true);
    render(<SetupDialog open onClose={onClose} setup={setup} />);
    close();
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(setup.fixAll).not.toHaveBeenCalled();
  });

  it("shows the short labels in a narrow window", () => {
    setWindowNarrow(true);
    render(
      <SetupDialog
        open
        onClose={() => {}}
        setup={setupDouble({
          ...ALL_READY,
          node: { status: "missing" },
          "github-auth": { status: "missing" },
          claude: { status: "error", message: "Falhou." },
        })}
      />,
    );
    const labels = screen
      .getAllByRole("button")
      .map((button) => button.textContent)
      .filter((text) => text !== "");
    expect(labels).toEqual([
      "Corrigir e Instalar Tudo",
      "Instalar",
      "Conectar",
      "Trocar Conta",
      "Desconectar",
      "Tentar",
    ]);
  });
});
