import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/preact";
import type { ImportSummary } from "../../ui-core/host";
import type { ProjectRecord } from "../../ui-core/store";

vi.mock("../../ui-core/legacy", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../../ui-core/legacy")>()),
  importLegacyFiles: vi.fn(),
  pickLegacyFolder: vi.fn(),
  pickLegacyFiles: vi.fn(),
}));
vi.mock("../../ui-core/runner", () => ({ openClaudeCode: vi.fn() }));

import { importLegacyFiles, MIGRATION_PROMPT, pickLegacyFolder } from "../../ui-core/legacy";
import { openClaudeCode } from "../../ui-core/runner";
import { backdropOf, mouseClick } from "../ui/testing/pointer";
import { ToastProvider } from "../ui/toast";
import { LegacyImportDialog } from "./LegacyImportDialog";

const importMock = vi.mocked(importLegacyFiles);
const claudeMock = vi.mocked(openClaudeCode);

const PROJECT: ProjectRecord = {
  id: "7",
  name: "vistoria",
  vercelUrl: "https://vistoria.vercel.app",
  localPath: "/home/u/Documents/VelartoProjects/vistoria",
  apiKey: "pk",
  createdAt: "2026-12-01T00:00:00.000Z",
};

const SUMMARY: ImportSummary = { files: 3, bytes: 1048576, skipped: 0, destination: "" };

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

async function settle() {
  await act(async () => {
    for (let i = 0; i < 5; i++) await Promise.resolve();
  });
}

function button(name: string): HTMLButtonElement {
  return screen.getByRole("button", { name }) as HTMLButtonElement;
}

/** Opens the dialog with one folder already picked. */
async function openWithFolder() {
  const onClose = vi.fn();
  render(
    <ToastProvider>
      <div id="card">
        <LegacyImportDialog project={PROJECT} onClose={onClose} />
      </div>
    </ToastProvider>,
  );
  vi.mocked(pickLegacyFolder).mockResolvedValueOnce(["/velho/app"]);
  fireEvent.click(button("Selecionar pasta"));
  await settle();
  return onClose;
}

beforeEach(() => {
  importMock.mockReset();
  claudeMock.mockReset();
});
afterEach(cleanup);

describe("LegacyImportDialog", () => {
  it("lies at the end of the document, outside the card, with its texts", () => {
    render(
      <ToastProvider>
        <div id="card">
          <LegacyImportDialog project={PROJECT} onClose={() => {}} />
        </div>
      </ToastProvider>,
    );
    const dialog = screen.getByRole("dialog", { name: "Importar arquivos de referência" });
    expect(document.getElementById("card")?.contains(dialog)).toBe(false);
    expect(document.body.lastElementChild?.contains(dialog)).toBe(true);
    expect(
      screen.getByText(
        "Copie os arquivos do app antigo para “vistoria”. Eles ficam só neste computador.",
      ),
    ).toBeTruthy();
    expect(dialog.textContent).toContain(
      "Os arquivos vão para a pasta _legacy_reference do projeto, que não é enviada ao GitHub nem publicada. Importar de novo substitui arquivos com o mesmo nome.",
    );
    expect(button("Só importar").disabled).toBe(true);
    expect(button("Importar e abrir o Claude Code").disabled).toBe(true);
  });

  it.each([
    { press: "Só importar", opens: false, title: "Arquivos importados!" },
    {
      press: "Importar e abrir o Claude Code",
      opens: true,
      title: "Arquivos importados! Abrindo o Claude Code...",
    },
  ])("$press imports, toasts $title and closes", async ({ press, opens, title }) => {
    importMock.mockResolvedValueOnce(SUMMARY);
    claudeMock.mockResolvedValueOnce(undefined);
    const onClose = await openWithFolder();
    fireEvent.click(button(press));
    await settle();

    expect(importMock).toHaveBeenCalledWith(PROJECT.localPath, ["/velho/app"]);
    if (opens) expect(claudeMock).toHaveBeenCalledWith(PROJECT.localPath, MIGRATION_PROMPT);
    else expect(claudeMock).not.toHaveBeenCalled();
    const toast = screen.getByRole("status");
    expect(toast.textContent).toContain(title);
    expect(toast.textContent).toContain("3 arquivos copiados (1,0 MB) para _legacy_reference.");
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("keeps the dialog and the selection after a failed import, with the message", async () => {
    const message =
      "A seleção é grande demais (limite: 20000 arquivos ou 1 GB). Escolha só a pasta do app antigo.";
    importMock.mockRejectedValueOnce(new Error(message));
    const onClose = await openWithFolder();
    fireEvent.click(button("Só importar"));
    await settle();

    expect(screen.getByRole("alert").textContent).toBe(message);
    expect(onClose).not.toHaveBeenCalled();
    expect(screen.getByTitle("/velho/app")).toBeTruthy();
    expect(button("Só importar").disabled).toBe(false);
    expect(button("Importar e abrir o Claude Code").disabled).toBe(false);
    expect(button("Cancelar").disabled).toBe(false);
    expect(screen.queryByRole("status")).toBeNull();
  });

  it("cannot be dismissed and locks its controls while an import runs", async () => {
    const running = deferred<ImportSummary>();
    importMock.mockReturnValueOnce(running.promise);
    const onClose = await openWithFolder();
    fireEvent.click(button("Importar e abrir o Claude Code"));
    await settle();

    fireEvent.keyDown(window, { key: "Escape" });
    mouseClick(backdropOf());
    expect(onClose).not.toHaveBeenCalled();
    expect(screen.queryByRole("button", { name: "Fechar" })).toBeNull();
    for (const name of [
      "Cancelar",
      "Só importar",
      "Importar e abrir o Claude Code",
      "Selecionar pasta",
      "Remover app",
    ])
      expect(button(name).disabled).toBe(true);
    expect(button("Importar e abrir o Claude Code").querySelector(".animate-spin")).not.toBeNull();
    expect(button("Só importar").querySelector(".animate-spin")).toBeNull();

    claudeMock.mockResolvedValueOnce(undefined);
    running.resolve(SUMMARY);
    await settle();
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("reports a Claude Code that did not open with an error toast only, and closes", async () => {
    importMock.mockResolvedValueOnce(SUMMARY);
    claudeMock.mockRejectedValueOnce(new Error("Nenhum terminal encontrado."));
    const onClose = await openWithFolder();
    fireEvent.click(button("Importar e abrir o Claude Code"));
    await settle();

    const alert = screen.getByRole("alert");
    expect(alert.textContent).toContain("Arquivos importados, mas o Claude Code não abriu");
    expect(alert.textContent).toContain("Nenhum terminal encontrado.");
    expect(screen.queryByRole("status")).toBeNull();
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["Cancelar", () => fireEvent.click(button("Cancelar"))],
    ["Escape", () => fireEvent.keyDown(window, { key: "Escape" })],
    ["its close button", () => fireEvent.click(button("Fechar"))],
  ])("closes with %s while idle", async (_how, close) => {
    const onClose = await openWithFolder();
    close();
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(importMock).not.toHaveBeenCalled();
  });
});
