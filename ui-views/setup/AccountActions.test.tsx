import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/preact";
import { AccountActions, DISCONNECT_CONFIRM_MS } from "./AccountActions";

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

function actions(busy = false) {
  const onSwitch = vi.fn();
  const onDisconnect = vi.fn();
  const view = render(
    <AccountActions busy={busy} onSwitch={onSwitch} onDisconnect={onDisconnect} />,
  );
  return { onSwitch, onDisconnect, view };
}

const disconnectButton = () =>
  screen.getByRole("button", {
    name: /Desconectar|Clique de novo para confirmar/,
  }) as HTMLButtonElement;

describe("AccountActions", () => {
  it("disconnects after two clicks within five seconds", () => {
    const { onDisconnect } = actions();
    fireEvent.click(disconnectButton());
    expect(disconnectButton().textContent).toBe("Clique de novo para confirmar");
    expect(disconnectButton().className).toContain("text-red-300!");
    expect(onDisconnect).not.toHaveBeenCalled();
    act(() => void vi.advanceTimersByTime(DISCONNECT_CONFIRM_MS - 1));
    fireEvent.click(disconnectButton());
    expect(onDisconnect).toHaveBeenCalledTimes(1);
    expect(disconnectButton().textContent).toBe("Desconectar");
  });

  it("disarms by itself five seconds after the first click", () => {
    const { onDisconnect } = actions();
    fireEvent.click(disconnectButton());
    act(() => void vi.advanceTimersByTime(DISCONNECT_CONFIRM_MS - 1));
    expect(disconnectButton().textContent).toBe("Clique de novo para confirmar");
    act(() => void vi.advanceTimersByTime(1));
    expect(disconnectButton().textContent).toBe("Desconectar");
    expect(disconnectButton().className).not.toContain("text-red-300!");
    // The next click arms again instead of disconnecting.
    fireEvent.click(disconnectButton());
    expect(onDisconnect).not.toHaveBeenCalled();
  });

  it("re-arming after a disconnect starts a fresh five seconds", () => {
    const { onDisconnect } = actions();
    fireEvent.click(disconnectButton());
    act(() => void vi.advanceTimersByTime(4000));
    fireEvent.click(disconnectButton());
    fireEvent.click(disconnectButton());
    act(() => void vi.advanceTimersByTime(4000));
    expect(disconnectButton().textContent).toBe("Clique de novo para confirmar");
    fireEvent.click(disconnectButton());
    expect(onDisconnect).toHaveBeenCalledTimes(2);
  });

  it("switches the account at once, without confirmation", () => {
    const { onSwitch, onDisconnect } = actions();
    fireEvent.click(screen.getByRole("button", { name: "Trocar Conta" }));
    expect(onSwitch).toHaveBeenCalledTimes(1);
    expect(onDisconnect).not.toHaveBeenCalled();
  });

  it("disables both buttons while an action runs", () => {
    const { onSwitch, onDisconnect } = actions(true);
    const buttons = [screen.getByRole("button", { name: "Trocar Conta" }), disconnectButton()];
    for (const button of buttons) {
      expect((button as HTMLButtonElement).disabled).toBe(true);
      fireEvent.click(button);
    }
    expect(onSwitch).not.toHaveBeenCalled();
    expect(onDisconnect).not.toHaveBeenCalled();
  });

  it("forgets the armed state when the row leaves and comes back", () => {
    const { view } = actions();
    fireEvent.click(disconnectButton());
    view.rerender(<div />);
    expect(vi.getTimerCount()).toBe(0);
    view.rerender(<AccountActions busy={false} onSwitch={() => {}} onDisconnect={() => {}} />);
    expect(disconnectButton().textContent).toBe("Desconectar");
  });
});
