import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/preact";
import { useState } from "preact/hooks";
import { Modal } from "./dialog";
import {
  ACTION_TOAST_DURATION_MS,
  ToastProvider,
  useToast,
  type ShowToast,
  type ToastInput,
} from "./toast";

let show: ShowToast;

function Grab() {
  show = useToast();
  return null;
}

function mount() {
  render(
    <ToastProvider>
      <Grab />
    </ToastProvider>,
  );
}

function toast(input: ToastInput) {
  act(() => show(input));
}

function titles(): string[] {
  const region = document.querySelector('[aria-live="polite"]') as HTMLElement;
  return Array.from(region.querySelectorAll('[role="alert"], [role="status"]')).map(
    (node) => node.querySelector("p")?.textContent ?? "",
  );
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("toasts", () => {
  it("keeps at most four, dropping the oldest, in a polite live region", () => {
    mount();
    for (const title of ["um", "dois", "três", "quatro"]) toast({ tone: "info", title });
    expect(titles()).toEqual(["um", "dois", "três", "quatro"]);
    toast({ tone: "success", title: "cinco" });
    expect(titles()).toEqual(["dois", "três", "quatro", "cinco"]);
  });

  it.each([
    ["error", 9000],
    ["success", 5000],
    ["info", 5000],
  ] as const)("a %s toast stays %i ms", (tone, duration) => {
    mount();
    toast({ tone, title: "aviso" });
    act(() => void vi.advanceTimersByTime(duration - 1));
    expect(titles()).toEqual(["aviso"]);
    act(() => void vi.advanceTimersByTime(1));
    expect(titles()).toEqual([]);
  });

  it("gives errors the alert role and the other tones the status role", () => {
    mount();
    toast({ tone: "error", title: "falhou", description: "motivo" });
    toast({ tone: "success", title: "feito" });
    toast({ tone: "info", title: "nota" });
    expect(screen.getByRole("alert").textContent).toContain("falhou");
    expect(screen.getByRole("alert").textContent).toContain("motivo");
    expect(screen.getAllByRole("status").map((node) => node.textContent)).toEqual([
      "feito",
      "nota",
    ]);
  });

  it("closing one toast early leaves the others and their timers", () => {
    mount();
    toast({ tone: "info", title: "primeiro" });
    act(() => void vi.advanceTimersByTime(1000));
    toast({ tone: "info", title: "segundo" });
    toast({ tone: "error", title: "terceiro" });
    const second = screen.getAllByRole("status")[1];
    fireEvent.click(within(second).getByRole("button", { name: "Fechar notificação" }));
    expect(titles()).toEqual(["primeiro", "terceiro"]);
    act(() => void vi.advanceTimersByTime(4000));
    expect(titles()).toEqual(["terceiro"]);
    act(() => void vi.advanceTimersByTime(5000));
    expect(titles()).toEqual([]);
  });

  it("a dropped toast's timer does not remove a newer one", () => {
    mount();
    for (const title of ["a", "b", "c", "d", "e"]) toast({ tone: "info", title });
    act(() => void vi.advanceTimersByTime(4999));
    toast({ tone: "error", title: "f" });
    act(() => void vi.advanceTimersByTime(1));
    expect(titles()).toEqual(["f"]);
  });

  it("useToast outside the provider fails with its message", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    expect(() => render(<Grab />)).toThrow("useToast precisa estar dentro de <ToastProvider>.");
  });

  it("stays live and clickable above an open dialog, but out of the dialog's Tab order", () => {
    function WithDialog() {
      const [open, setOpen] = useState(false);
      return (
        <>
          <button type="button" onClick={() => setOpen(true)}>
            Abrir
          </button>
          <Modal open={open} onClose={() => setOpen(false)} title="Aberto">
            <p>corpo</p>
          </Modal>
        </>
      );
    }
    render(
      <ToastProvider>
        <Grab />
        <WithDialog />
      </ToastProvider>,
    );
    toast({ tone: "error", title: "falhou" });
    const close = () => screen.getByRole("button", { name: "Fechar notificação" });
    expect(close().tabIndex).toBe(0);

    fireEvent.click(screen.getByRole("button", { name: "Abrir" }));
    expect(close().tabIndex).toBe(-1);
    expect(close().closest("[inert]")).toBeNull();
    fireEvent.keyDown(window, { key: "Escape" });
    expect(close().tabIndex).toBe(0);

    fireEvent.click(screen.getByRole("button", { name: "Abrir" }));
    fireEvent.click(close());
    expect(titles()).toEqual([]);
  });

  it("a toast with an action stays longer; its button runs the action once and closes it", () => {
    mount();
    const run = vi.fn();
    toast({ tone: "info", title: "saiu da lista", action: { label: "Desfazer", run } });
    act(() => void vi.advanceTimersByTime(ACTION_TOAST_DURATION_MS - 1));
    expect(titles()).toEqual(["saiu da lista"]);
    act(() => {
      fireEvent.click(screen.getByRole("button", { name: "Desfazer" }));
    });
    expect(run).toHaveBeenCalledTimes(1);
    expect(titles()).toEqual([]);
  });
});
