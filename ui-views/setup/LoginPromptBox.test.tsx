import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/preact";
import type { LoginPrompt } from "../../ui-core/setup/requirements";
import { COPIED_FLAG_MS, LoginPromptBox } from "./LoginPromptBox";

vi.mock("../../ui-core/runner", () => ({ openUrl: vi.fn() }));
import { openUrl } from "../../ui-core/runner";

const FULL: LoginPrompt = {
  message: "Confirme o código abaixo na página do GitHub que abriu no navegador.",
  code: "ABCD-1234",
  url: "https://github.com/login/device",
  hint: "Se a página mostrar a conta antiga, clique em “Use a different account” e entre com a outra conta.",
};

const writeText = vi.fn<(text: string) => Promise<void>>();

beforeEach(() => {
  vi.useFakeTimers();
  writeText.mockReset();
  vi.mocked(openUrl).mockReset();
  Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const copyButton = () => screen.getByRole("button", { name: /Copiar código|Copiado!/ });

describe("LoginPromptBox", () => {
  it("shows the message, hint, code, page link and the wait, in that order", () => {
    const { container } = render(<LoginPromptBox prompt={FULL} />);
    expect(container.textContent).toBe(
      [
        FULL.message,
        FULL.hint,
        "ABCD-1234",
        "Copiar código",
        "A página não abriu? Clique aqui para abrir ",
        "Aguardando sua confirmação no navegador...",
      ].join(""),
    );
  });

  it.each<[string, LoginPrompt, string[], string[]]>([
    [
      "only a message",
      { message: "Conta conectada! Finalizando...", code: "ABCD-1234" },
      ["ABCD-1234", "Copiar código"],
      ["A página não abriu?", "Clique aqui para abrir"],
    ],
    [
      "only a page",
      {
        message: "Confirme o acesso na página da Vercel que abriu no navegador.",
        url: "https://vercel.com/x",
      },
      ["A página não abriu?"],
      ["Copiar código"],
    ],
  ])("with %s leaves out what is missing", (_name, prompt, present, absent) => {
    render(<LoginPromptBox prompt={prompt} />);
    for (const text of present) expect(screen.getByText(text, { exact: false })).toBeTruthy();
    for (const text of absent) expect(screen.queryByText(text, { exact: false })).toBeNull();
    expect(screen.queryByText(FULL.hint!)).toBeNull();
    expect(screen.getByText("Aguardando sua confirmação no navegador...")).toBeTruthy();
  });

  it("copies the code and says so for a moment and a half", async () => {
    writeText.mockResolvedValue(undefined);
    render(<LoginPromptBox prompt={FULL} />);
    await act(async () => void fireEvent.click(copyButton()));
    expect(writeText).toHaveBeenCalledWith("ABCD-1234");
    expect(copyButton().textContent).toBe("Copiado!");
    act(() => void vi.advanceTimersByTime(COPIED_FLAG_MS - 1));
    expect(copyButton().textContent).toBe("Copiado!");
    act(() => void vi.advanceTimersByTime(1));
    expect(copyButton().textContent).toBe("Copiar código");
  });

  it("leaves the copy button unchanged when the clipboard refuses", async () => {
    writeText.mockRejectedValue(new Error("NotAllowedError"));
    render(<LoginPromptBox prompt={FULL} />);
    await act(async () => void fireEvent.click(copyButton()));
    expect(writeText).toHaveBeenCalledTimes(1);
    expect(copyButton().textContent).toBe("Copiar código");
  });

  it("opens the login page in the browser", async () => {
    vi.mocked(openUrl).mockResolvedValue(undefined);
    render(<LoginPromptBox prompt={FULL} />);
    await act(
      async () =>
        void fireEvent.click(screen.getByRole("button", { name: "Clique aqui para abrir" })),
    );
    expect(openUrl).toHaveBeenCalledWith("https://github.com/login/device");
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("shows the address to type when the browser cannot be opened", async () => {
    vi.mocked(openUrl).mockRejectedValue(new Error("sem navegador"));
    render(<LoginPromptBox prompt={FULL} />);
    await act(
      async () =>
        void fireEvent.click(screen.getByRole("button", { name: "Clique aqui para abrir" })),
    );
    expect(screen.getByRole("alert").textContent).toBe(
      "Não foi possível abrir o navegador. Abra este endereço: https://github.com/login/device",
    );
  });
});
