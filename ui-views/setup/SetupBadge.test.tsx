import { afterEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/preact";
import { SetupBadge } from "./SetupBadge";
import {
  ALL_READY,
  OK_TOOLS,
  setupDouble,
  setWindowNarrow,
  type StateTable,
} from "./testing/setup-double";

afterEach(cleanup);

const MISSING_ACCOUNT: StateTable = { ...ALL_READY, "vercel-auth": { status: "missing" } };

describe("SetupBadge", () => {
  it.each<[string, StateTable, boolean, string, string, string]>([
    ["ready", ALL_READY, false, "Pronto para criar", "Pronto", "text-emerald-300"],
    ["checking", OK_TOOLS, false, "Verificando o computador...", "Verificando", "text-zinc-400"],
    [
      "busy on a missing item",
      MISSING_ACCOUNT,
      true,
      "Preparando o computador...",
      "Preparando",
      "text-brand-400",
    ],
    [
      "busy with rows still checking",
      OK_TOOLS,
      true,
      "Preparando o computador...",
      "Preparando",
      "text-brand-400",
    ],
    ["ready while busy", ALL_READY, true, "Pronto para criar", "Pronto", "text-emerald-300"],
    [
      "missing",
      MISSING_ACCOUNT,
      false,
      "Atenção: dependências faltando",
      "Atenção",
      "text-amber-300",
    ],
  ])("when %s reads its label and tint", (_name, states, busy, wide, narrow, tint) => {
    const onOpen = vi.fn();
    render(<SetupBadge setup={setupDouble(states, busy)} onOpen={onOpen} />);
    const badge = screen.getByRole("button", { name: wide });
    expect(badge.title).toBe("Ver preparação do computador");
    expect(badge.className).toContain(tint);
    fireEvent.click(badge);
    expect(onOpen).toHaveBeenCalledTimes(1);
    cleanup();
    setWindowNarrow(true);
    render(<SetupBadge setup={setupDouble(states, busy)} onOpen={onOpen} />);
    expect(screen.getByRole("button", { name: narrow }).className).toContain(tint);
  });

  it("follows the controller's changes", () => {
    const setup = setupDouble(OK_TOOLS);
    render(<SetupBadge setup={setup} onOpen={() => {}} />);
    expect(screen.getByRole("button").textContent).toBe("Verificando o computador...");
    act(() => setup.publish({ states: ALL_READY }));
    expect(screen.getByRole("button").textContent).toBe("Pronto para criar");
  });
});
