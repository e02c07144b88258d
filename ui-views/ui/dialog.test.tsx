import { afterEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, screen } from "@testing-library/preact";
import { useState } from "preact/hooks";
import { Modal } from "./dialog";

afterEach(cleanup);

function pressEscape() {
  fireEvent.keyDown(window, { key: "Escape" });
}

function backdropOf(dialog: HTMLElement): HTMLElement {
  const backdrop = dialog.parentElement?.querySelector<HTMLElement>("[data-modal-backdrop]");
  if (!backdrop) throw new Error("no backdrop");
  return backdrop;
}

/** A page with an opener button and a dialog holding a text field after a plain button. */
function Harness({ onClose }: { onClose?: () => void }) {
  const [open, setOpen] = useState(false);
  return (
    <div>
      <button type="button" onClick={() => setOpen(true)}>
        Abrir
      </button>
      <Modal
        open={open}
        onClose={() => {
          onClose?.();
          setOpen(false);
        }}
        title="Título"
        description="Descrição"
      >
        <button type="button">Antes</button>
        <input aria-label="Nome" />
        <select aria-label="Escolha" />
      </Modal>
    </div>
  );
}

describe("Modal", () => {
  it("renders nothing while closed", () => {
    render(
      <Modal open={false} onClose={() => {}} title="Oculto">
        <p>corpo</p>
      </Modal>,
    );
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(screen.queryByText("corpo")).toBeNull();
  });

  it("is a labelled modal dialog with its description", () => {
    render(
      <Modal open onClose={() => {}} title="Configurações" description="Texto de apoio">
        <p>corpo</p>
      </Modal>,
    );
    const dialog = screen.getByRole("dialog", { name: "Configurações" });
    expect(dialog.getAttribute("aria-modal")).toBe("true");
    expect(dialog.getAttribute("tabindex")).toBe("-1");
    const described = document.getElementById(dialog.getAttribute("aria-describedby") ?? "");
    expect(described?.textContent).toBe("Texto de apoio");
  });

  it("moves focus to the first field on open and back to the opener on close", () => {
    render(<Harness />);
    const opener = screen.getByRole("button", { name: "Abrir" });
    opener.focus();
    fireEvent.click(opener);
    expect(document.activeElement).toBe(screen.getByRole("textbox", { name: "Nome" }));
    fireEvent.click(screen.getByRole("button", { name: "Fechar" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(document.activeElement).toBe(opener);
  });

  it("focuses the panel itself when it holds no field", () => {
    render(
      <Modal open onClose={() => {}} title="Sem campos">
        <button type="button">Um botão</button>
      </Modal>,
    );
    expect(document.activeElement).toBe(screen.getByRole("dialog"));
  });

  it.each([
    ["Escape", (dialog: HTMLElement) => (void dialog, pressEscape())],
    ["backdrop click", (dialog: HTMLElement) => fireEvent.click(backdropOf(dialog))],
    ["close button", () => fireEvent.click(screen.getByRole("button", { name: "Fechar" }))],
  ])("closes on %s while dismissible", (_name, act) => {
    const onClose = vi.fn();
    render(
      <Modal open onClose={onClose} title="Aberto">
        <p>corpo</p>
      </Modal>,
    );
    act(screen.getByRole("dialog"));
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("does not close on a click inside the panel", () => {
    const onClose = vi.fn();
    render(
      <Modal open onClose={onClose} title="Aberto">
        <p>corpo</p>
      </Modal>,
    );
    fireEvent.click(screen.getByText("corpo"));
    expect(onClose).not.toHaveBeenCalled();
  });

  it("ignores Escape and the backdrop and has no close button while not dismissible", () => {
    const onClose = vi.fn();
    render(
      <Modal open onClose={onClose} title="Trabalhando" dismissible={false}>
        <p>corpo</p>
      </Modal>,
    );
    const dialog = screen.getByRole("dialog");
    pressEscape();
    fireEvent.click(backdropOf(dialog));
    expect(onClose).not.toHaveBeenCalled();
    expect(screen.queryByRole("button", { name: "Fechar" })).toBeNull();
  });

  it("closes only the topmost of two open dialogs on Escape", () => {
    function TwoDialogs() {
      const [lower, setLower] = useState(true);
      const [upper, setUpper] = useState(true);
      return (
        <>
          <Modal open={lower} onClose={() => setLower(false)} title="Inferior">
            <p>baixo</p>
          </Modal>
          <Modal open={upper} onClose={() => setUpper(false)} title="Superior">
            <p>cima</p>
          </Modal>
        </>
      );
    }
    render(<TwoDialogs />);
    pressEscape();
    expect(screen.queryByRole("dialog", { name: "Superior" })).toBeNull();
    expect(screen.getByRole("dialog", { name: "Inferior" })).toBeTruthy();
    pressEscape();
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("creates its contents afresh at each opening", () => {
    function Counter() {
      const [count, setCount] = useState(0);
      return (
        <button type="button" onClick={() => setCount(count + 1)}>
          contagem {count}
        </button>
      );
    }
    function Reopen() {
      const [open, setOpen] = useState(true);
      return (
        <>
          <button type="button" onClick={() => setOpen(true)}>
            Reabrir
          </button>
          <Modal open={open} onClose={() => setOpen(false)} title="Contador">
            <Counter />
          </Modal>
        </>
      );
    }
    render(<Reopen />);
    fireEvent.click(screen.getByRole("button", { name: "contagem 0" }));
    expect(screen.getByRole("button", { name: "contagem 1" })).toBeTruthy();
    pressEscape();
    fireEvent.click(screen.getByRole("button", { name: "Reabrir" }));
    expect(screen.getByRole("button", { name: "contagem 0" })).toBeTruthy();
  });

  it("shows the footer only when given", () => {
    const { rerender } = render(
      <Modal open onClose={() => {}} title="Com rodapé" footer={<button type="button">Ok</button>}>
        <p>corpo</p>
      </Modal>,
    );
    expect(screen.getByRole("button", { name: "Ok" })).toBeTruthy();
    rerender(
      <Modal open onClose={() => {}} title="Com rodapé">
        <p>corpo</p>
      </Modal>,
    );
    expect(screen.queryByRole("button", { name: "Ok" })).toBeNull();
  });
});
