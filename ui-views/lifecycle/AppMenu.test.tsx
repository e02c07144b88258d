import { afterEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/preact";
import { AppMenu, type AppMenuChoice } from "./AppMenu";

afterEach(cleanup);

function open(unavailable?: ReadonlySet<AppMenuChoice>) {
  const onChoose = vi.fn();
  render(
    <div>
      <AppMenu appName="bolos" unavailable={unavailable} onChoose={onChoose} />
      <p>fora</p>
    </div>,
  );
  const button = screen.getByRole("button", { name: "Mais ações de bolos" });
  act(() => {
    fireEvent.click(button);
  });
  return { button, onChoose };
}

const items = () => screen.queryAllByRole("menuitem").map((item) => item.textContent);

describe("the card's menu", () => {
  it("opens on its first item and moves with the arrows, round the ends", () => {
    const { button } = open();
    expect(button.getAttribute("aria-expanded")).toBe("true");
    expect(items()).toEqual(["Copiar endereço", "Remover da lista", "Excluir o app"]);
    expect(document.activeElement?.textContent).toBe("Copiar endereço");
    const menu = screen.getByRole("menu");
    fireEvent.keyDown(menu, { key: "ArrowUp" });
    expect(document.activeElement?.textContent).toBe("Excluir o app");
    fireEvent.keyDown(menu, { key: "ArrowDown" });
    expect(document.activeElement?.textContent).toBe("Copiar endereço");
    fireEvent.keyDown(menu, { key: "End" });
    expect(document.activeElement?.textContent).toBe("Excluir o app");
  });

  it("Escape closes it and gives focus back to its button; a press outside closes it", () => {
    const { button } = open();
    act(() => {
      fireEvent.keyDown(screen.getByRole("menu"), { key: "Escape" });
    });
    expect(items()).toEqual([]);
    expect(document.activeElement).toBe(button);
    act(() => {
      fireEvent.click(button);
    });
    act(() => {
      fireEvent.pointerDown(screen.getByText("fora"));
    });
    expect(items()).toEqual([]);
  });

  it("tells the choice and closes; a choice that cannot run is not offered", () => {
    const { onChoose } = open(new Set<AppMenuChoice>(["copy-address"]));
    expect(items()).toEqual(["Remover da lista", "Excluir o app"]);
    act(() => {
      fireEvent.click(screen.getByRole("menuitem", { name: "Excluir o app" }));
    });
    expect(onChoose).toHaveBeenCalledWith("delete");
    expect(items()).toEqual([]);
  });
});
