import { afterEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, screen } from "@testing-library/preact";
import { useState } from "preact/hooks";
import { Button } from "./button";
import { DIALOG_FOCUS_PROPS, Modal } from "./dialog";
import { LIVE_REGION_PROPS } from "./layers";
import { backdropOf, doubleClick, mouseClick } from "./testing/pointer";

afterEach(cleanup);

function pressEscape() {
  fireEvent.keyDown(window, { key: "Escape" });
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
    ["backdrop click", (dialog: HTMLElement) => mouseClick(backdropOf(dialog))],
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
    mouseClick(backdropOf(dialog));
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

  it.each([
    ["the second click of a double click", (backdrop: HTMLElement) => mouseClick(backdrop, 2)],
    [
      "a press in the panel released on the backdrop",
      (backdrop: HTMLElement) => {
        fireEvent.pointerDown(screen.getByText("corpo"));
        fireEvent.click(backdrop, { detail: 1 });
      },
    ],
    [
      "a press on the backdrop released in the panel",
      (backdrop: HTMLElement) => {
        fireEvent.pointerDown(backdrop);
        fireEvent.click(screen.getByText("corpo"), { detail: 1 });
      },
    ],
    [
      "a press on the backdrop, then one in the panel released on the backdrop",
      (backdrop: HTMLElement) => {
        fireEvent.pointerDown(backdrop);
        fireEvent.pointerDown(screen.getByText("corpo"));
        fireEvent.click(backdrop, { detail: 1 });
      },
    ],
  ])("stays open after %s", (_name, act) => {
    const onClose = vi.fn();
    render(
      <Modal open onClose={onClose} title="Aberto">
        <p>corpo</p>
      </Modal>,
    );
    act(backdropOf(screen.getByRole("dialog")));
    expect(onClose).not.toHaveBeenCalled();
  });

  it("stays open when the opener is double-clicked and the second click lands on the backdrop", () => {
    render(<Harness />);
    const opener = screen.getByRole("button", { name: "Abrir" });
    mouseClick(opener, 1);
    mouseClick(backdropOf(screen.getByRole("dialog")), 2);
    expect(screen.getByRole("dialog")).toBeTruthy();
  });

  it.each([
    ["a composing Escape", { key: "Escape", isComposing: true }],
    ["an Escape that ends a composition", { key: "Escape", keyCode: 229 }],
  ])("stays open on %s", (_name, init) => {
    const onClose = vi.fn();
    render(
      <Modal open onClose={onClose} title="Aberto">
        <input aria-label="Nome" />
      </Modal>,
    );
    fireEvent.keyDown(screen.getByRole("textbox"), init);
    expect(onClose).not.toHaveBeenCalled();
  });

  it("makes everything but the top dialog and the live regions inert, and releases it on close", () => {
    function Page() {
      const [lower, setLower] = useState(true);
      const [upper, setUpper] = useState(false);
      return (
        <>
          <header>
            <button type="button">Cabeçalho</button>
          </header>
          <div aria-live="polite" {...LIVE_REGION_PROPS}>
            aviso
          </div>
          <Modal open={lower} onClose={() => setLower(false)} title="Inferior">
            <button type="button" onClick={() => setUpper(true)}>
              Abrir outro
            </button>
          </Modal>
          <Modal open={upper} onClose={() => setUpper(false)} title="Superior">
            <p>cima</p>
          </Modal>
        </>
      );
    }
    render(<Page />);
    const header = document.querySelector("header")!;
    const live = screen.getByText("aviso");
    const lowerDialog = () => screen.getByRole("dialog", { name: "Inferior" });
    const isInert = (element: Element) => element.closest("[inert]") !== null;

    expect([isInert(header), isInert(live), isInert(lowerDialog())]).toEqual([true, false, false]);
    fireEvent.click(screen.getByRole("button", { name: "Abrir outro" }));
    const upperDialog = screen.getByRole("dialog", { name: "Superior" });
    expect([isInert(header), isInert(live), isInert(lowerDialog()), isInert(upperDialog)]).toEqual([
      true,
      false,
      true,
      false,
    ]);

    pressEscape();
    expect([isInert(header), isInert(lowerDialog())]).toEqual([true, false]);
    pressEscape();
    expect(document.querySelectorAll("[inert]")).toHaveLength(0);
  });

  it("leaves an element that was inert before it opened inert after it closes", () => {
    function Page() {
      const [open, setOpen] = useState(true);
      return (
        <>
          <section inert>
            <button type="button">Sempre inerte</button>
          </section>
          <Modal open={open} onClose={() => setOpen(false)} title="Aberto">
            <p>corpo</p>
          </Modal>
        </>
      );
    }
    render(<Page />);
    pressEscape();
    expect(document.querySelector("section")?.hasAttribute("inert")).toBe(true);
  });

  it.each([
    ["to the opener while it is there", false, "Abrir"],
    ["to the given place when the opener is gone", true, "Novo cartão"],
  ])("returns focus on closing %s", (_name, removeOpener, expected) => {
    function Page() {
      const [open, setOpen] = useState(false);
      const [openerShown, setOpenerShown] = useState(true);
      return (
        <>
          {openerShown ? (
            <button type="button" onClick={() => setOpen(true)}>
              Abrir
            </button>
          ) : null}
          <button type="button" id="novo">
            Novo cartão
          </button>
          <Modal
            open={open}
            onClose={() => setOpen(false)}
            title="Aberto"
            returnFocus={() => document.getElementById("novo")}
          >
            <button type="button" onClick={() => setOpenerShown(!removeOpener)}>
              Criar
            </button>
          </Modal>
        </>
      );
    }
    render(<Page />);
    const opener = screen.getByRole("button", { name: "Abrir" });
    opener.focus();
    fireEvent.click(opener);
    fireEvent.click(screen.getByRole("button", { name: "Criar" }));
    pressEscape();
    expect(document.activeElement?.textContent?.trim()).toBe(expected);
  });

  it("gives focus back to the dialog below when the upper one's opener is gone", () => {
    function Page() {
      const [upper, setUpper] = useState(false);
      const [opener, setOpener] = useState(true);
      return (
        <>
          <Modal open onClose={() => {}} title="Inferior">
            <input aria-label="Nome" />
            {opener ? (
              <button type="button" onClick={() => setUpper(true)}>
                Configurações
              </button>
            ) : null}
          </Modal>
          <Modal
            open={upper}
            onClose={() => {
              setOpener(false);
              setUpper(false);
            }}
            title="Superior"
          >
            <p>cima</p>
          </Modal>
        </>
      );
    }
    render(<Page />);
    const button = screen.getByRole("button", { name: "Configurações" });
    button.focus();
    fireEvent.click(button);
    expect(document.activeElement).toBe(screen.getByRole("dialog", { name: "Superior" }));
    pressEscape();
    expect(document.activeElement).toBe(screen.getByRole("textbox", { name: "Nome" }));
  });

  it("moves focus to the new content when its phase changes, not on other renders", () => {
    function Phased({ phase }: { phase: string }) {
      return (
        <Modal open onClose={() => {}} title="Fases" phase={phase}>
          <input aria-label="Nome" />
          {phase === "erro" ? <div {...DIALOG_FOCUS_PROPS}>falhou</div> : null}
        </Modal>
      );
    }
    const { rerender } = render(<Phased phase="formulario" />);
    const field = screen.getByRole("textbox", { name: "Nome" });
    expect(document.activeElement).toBe(field);
    rerender(<Phased phase="erro" />);
    expect(document.activeElement).toBe(screen.getByText("falhou"));
    field.focus();
    rerender(<Phased phase="erro" />);
    expect(document.activeElement).toBe(field);
    rerender(<Phased phase="formulario" />);
    expect(document.activeElement).toBe(field);
  });

  it("acts once on a double click of a button in it", () => {
    const onClick = vi.fn();
    render(
      <Modal open onClose={() => {}} title="Aberto" footer={<Button onClick={onClick}>Ok</Button>}>
        <p>corpo</p>
      </Modal>,
    );
    doubleClick(screen.getByRole("button", { name: "Ok" }));
    expect(onClick).toHaveBeenCalledTimes(1);
  });
});
