import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/preact";
import { CreationError, type CreationAction } from "../../ui-core/creation-error";
import type { CreationResult } from "../../ui-core/pipeline";
import type { SetupController } from "../../ui-core/setup/controller";
import type { SetupSummary } from "../../ui-core/setup/requirements";
import type { AppSettings, ProjectRecord } from "../../ui-core/store";

vi.mock("../../ui-core/pipeline", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../../ui-core/pipeline")>()),
  createProject: vi.fn(),
}));
vi.mock("../../ui-core/legacy", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../../ui-core/legacy")>()),
  pickLegacyFolder: vi.fn(),
  pickLegacyFiles: vi.fn(),
}));
vi.mock("../../ui-core/vercel-teams", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../../ui-core/vercel-teams")>()),
  loadCreationPlaces: vi.fn(),
}));
// The panel has its own tests; here it only matters whether and how it is shown.
vi.mock("../setup/SetupPanel", () => ({
  SetupPanel: (props: { compact?: boolean }) => (
    <section data-testid="setup-panel" data-compact={String(!!props.compact)} />
  ),
}));

import { createProject } from "../../ui-core/pipeline";
import { loadCreationPlaces, type VercelTeam } from "../../ui-core/vercel-teams";
import { pickLegacyFolder } from "../../ui-core/legacy";
import { LiveAnnouncer } from "../ui/announcer";
import { mouseClick } from "../ui/testing/pointer";
import { ToastProvider } from "../ui/toast";
import { NewProjectDialog } from "./NewProjectDialog";

const createProjectMock = vi.mocked(createProject);

const SETTINGS: AppSettings = {
  adminToken: "chave",
  apiUrl: "https://api.velarto.app",
  templateRepo: "dono/modelo",
};

const RECORD: ProjectRecord = {
  id: "42",
  name: "meu-app",
  vercelUrl: "https://meu-app.vercel.app",
  localPath: "/home/u/Documents/VelartoProjects/meu-app",
  apiKey: "pk_test_meu-app",
  createdAt: "2026-12-14T10:00:00.000Z",
};

interface FakeSetup extends SetupController {
  set(next: { summary?: SetupSummary; busy?: boolean }): void;
  reconnect: ReturnType<typeof vi.fn<(id: string) => Promise<void>>>;
}

function fakeSetup(summary: SetupSummary = "ready", busy = false): FakeSetup {
  const listeners = new Set<() => void>();
  const state = { summary, busy, version: 0 };
  const setup = {
    items: [],
    pending: [],
    get summary() {
      return state.summary;
    },
    get busy() {
      return state.busy;
    },
    get version() {
      return state.version;
    },
    stateOf: vi.fn(),
    fix: vi.fn(async () => {}),
    fixAll: vi.fn(async () => {}),
    reconnect: vi.fn(async () => {}),
    disconnect: vi.fn(async () => {}),
    switchAccount: vi.fn(async () => {}),
    recheck: vi.fn(async () => {}),
    start: vi.fn(async () => {}),
    subscribe(listener: () => void) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    set(next: { summary?: SetupSummary; busy?: boolean }) {
      Object.assign(state, next);
      state.version++;
      for (const listener of [...listeners]) listener();
    },
  };
  return setup as unknown as FakeSetup;
}

interface Rendered {
  setup: FakeSetup;
  onClose: ReturnType<typeof vi.fn>;
  onCreated: ReturnType<typeof vi.fn>;
  onOpenSettings: ReturnType<typeof vi.fn>;
  rerenderOpen(open: boolean): void;
}

function renderDialog(
  options: {
    setup?: FakeSetup;
    settings?: AppSettings;
    existingNames?: string[];
    onCreated?: (record: ProjectRecord) => void;
  } = {},
): Rendered {
  const setup = options.setup ?? fakeSetup();
  const onClose = vi.fn();
  const onCreated = vi.fn(options.onCreated ?? (() => {}));
  const onOpenSettings = vi.fn();
  const view = (open: boolean) => (
    <ToastProvider>
      <NewProjectDialog
        open={open}
        onClose={onClose}
        settings={options.settings ?? SETTINGS}
        setup={setup}
        existingNames={options.existingNames ?? []}
        onCreated={onCreated}
        onOpenSettings={onOpenSettings}
      />
    </ToastProvider>
  );
  const { rerender } = render(view(true));
  return {
    setup,
    onClose,
    onCreated,
    onOpenSettings,
    rerenderOpen: (open) => rerender(view(open)),
  };
}

function nameInput(): HTMLInputElement {
  return screen.getByLabelText("Nome do Aplicativo") as HTMLInputElement;
}

function type(text: string) {
  fireEvent.input(nameInput(), { target: { value: text } });
}

function submitButton(label = "Criar e Publicar"): HTMLButtonElement {
  return screen.getByRole("button", { name: label }) as HTMLButtonElement;
}

function hint(): string {
  return (
    document.getElementById(nameInput().getAttribute("aria-describedby") ?? "")?.textContent ?? ""
  );
}

/** Lets the awaited creation settle and the view re-render. */
async function settle() {
  await act(async () => {
    for (let i = 0; i < 5; i++) await Promise.resolve();
  });
}

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

type Progress = (step: number, text: string) => void;

/** A creation that waits for the test; returns its progress reporter and its outcome controls. */
function pendingCreation() {
  const outcome = deferred<CreationResult>();
  let progress: Progress = () => {};
  createProjectMock.mockImplementationOnce((_name, onProgress) => {
    progress = onProgress;
    return outcome.promise;
  });
  return {
    report: (step: number, text: string) => act(() => progress(step, text)),
    succeed: async (result: Partial<CreationResult> = {}) => {
      outcome.resolve({ project: RECORD, warnings: [], imported: null, ...result });
      await settle();
    },
    fail: async (failure: unknown) => {
      outcome.reject(failure);
      await settle();
    },
  };
}

function backdrop(): HTMLElement {
  const found = document.querySelector<HTMLElement>("[data-modal-backdrop]");
  if (!found) throw new Error("no backdrop");
  return found;
}

beforeEach(() => {
  createProjectMock.mockReset();
  // An account in one team, as most are: nothing is said about where the app goes.
  vi.mocked(loadCreationPlaces).mockReset().mockRejectedValue(new Error("sem Vercel aqui"));
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("NewProjectDialog name field", () => {
  it.each([
    ["Meu App", "meu-app", "https://meu-app.vercel.app", true],
    ["Meu App ", "meu-app-", "https://meu-app.vercel.app", true],
    ["Meu App x", "meu-app-x", "https://meu-app-x.vercel.app", true],
    [
      "Vistoria de Imóveis!",
      "vistoria-de-imoveis-",
      "https://vistoria-de-imoveis.vercel.app",
      true,
    ],
    ["ab ", "ab-", "https://ab.vercel.app", false],
  ])("typing %j shows %j, the address %s and enabled=%s", (typed, shown, address, enabled) => {
    renderDialog();
    type(typed);
    expect(nameInput().value).toBe(shown);
    expect(hint()).toBe(`Endereço: ${address}`);
    expect(submitButton().disabled).toBe(!enabled);
  });

  it("starts empty with the example hint, the placeholder and the field's limits", () => {
    renderDialog();
    const input = nameInput();
    expect(input.value).toBe("");
    expect(input.placeholder).toBe("vistoria-imoveis");
    expect(input.maxLength).toBe(48);
    expect(input.getAttribute("autocomplete")).toBe("off");
    expect(hint()).toBe(
      "Exemplo: vistoria-imoveis. Acentos e espaços são ajustados automaticamente.",
    );
    expect(submitButton().disabled).toBe(true);
  });

  it.each([
    [[], "ab", "Use pelo menos 3 caracteres."],
    [["meu-app"], "meu-app", "Já existe um aplicativo com esse nome."],
  ])(
    "with stored names %j, %j shows its message only after the field loses focus",
    (names, typed, message) => {
      renderDialog({ existingNames: names });
      type(typed);
      expect(submitButton().disabled).toBe(true);
      expect(screen.queryByText(message)).toBeNull();
      expect(nameInput().getAttribute("aria-invalid")).toBeNull();

      fireEvent.blur(nameInput());
      expect(screen.getByText(message)).toBeTruthy();
      expect(nameInput().getAttribute("aria-invalid")).toBe("true");
    },
  );

  it.each([
    ["Ação & Café São João 2024!!", []],
    ["meu app ", ["meu-app-antigo"]],
  ])("%j, whose adjustment ends in a hyphen, is no error on leaving the field", (typed, names) => {
    renderDialog({ existingNames: names });
    type(typed);
    fireEvent.blur(nameInput());
    expect(nameInput().getAttribute("aria-invalid")).toBeNull();
    expect(screen.queryByText(/Use apenas letras minúsculas/)).toBeNull();
    expect(submitButton().disabled).toBe(false);
  });

  it("a name already stored is found as it will be submitted, without the hyphen", () => {
    renderDialog({ existingNames: ["meu-app"] });
    type("Meu App ");
    fireEvent.blur(nameInput());
    expect(screen.getByText("Já existe um aplicativo com esse nome.")).toBeTruthy();
    expect(submitButton().disabled).toBe(true);
  });

  it("shows no message for an emptied field even once touched", () => {
    renderDialog();
    type("ab");
    fireEvent.blur(nameInput());
    type("");
    expect(screen.queryByText("Use pelo menos 3 caracteres.")).toBeNull();
    expect(hint()).toBe(
      "Exemplo: vistoria-imoveis. Acentos e espaços são ajustados automaticamente.",
    );
  });

  // A Brazilian keyboard types "ó" as two keys: the dead acute starts a composition that shows
  // "´" in the field, and "o" ends it. Engines differ in whether the last input event comes before
  // or after the composition's end.
  it.each([
    ["the input before the end", "input-first"],
    ["the end before the input", "end-first"],
  ])("converts an accent typed with dead keys once it is composed (%s)", (_order, order) => {
    const { onClose } = renderDialog();
    const input = nameInput();
    const typeChar = (value: string) => fireEvent.input(input, { target: { value } });
    typeChar("i");
    typeChar("im");

    fireEvent.compositionStart(input, { data: "" });
    fireEvent.input(input, { target: { value: "im´" }, isComposing: true });
    expect(input.value).toBe("im´");
    // Keys that end or cancel the composition are not commands for the dialog.
    fireEvent.keyDown(input, { key: "Escape", isComposing: true });
    fireEvent.keyDown(input, { key: "Enter", keyCode: 229 });
    expect(onClose).not.toHaveBeenCalled();
    expect(createProjectMock).not.toHaveBeenCalled();

    if (order === "input-first") {
      fireEvent.input(input, { target: { value: "imó" }, isComposing: true });
      expect(input.value).toBe("imó");
      fireEvent.compositionEnd(input, { data: "ó" });
    } else {
      input.value = "imó";
      fireEvent.compositionEnd(input, { data: "ó" });
      fireEvent.input(input, { isComposing: false });
    }
    expect(input.value).toBe("imo");
    for (const typed of ["imov", "imove", "imovei", "imoveis"]) typeChar(typed);
    expect(input.value).toBe("imoveis");
    expect(hint()).toBe("Endereço: https://imoveis.vercel.app");
  });

  it("starts afresh at every opening", async () => {
    vi.mocked(pickLegacyFolder).mockResolvedValueOnce(["/velho/app"]);
    const { rerenderOpen } = renderDialog();
    type("meu-app");
    fireEvent.click(screen.getByRole("button", { name: "Selecionar pasta" }));
    await settle();
    expect(screen.getByText("app")).toBeTruthy();

    rerenderOpen(false);
    expect(screen.queryByRole("dialog")).toBeNull();
    rerenderOpen(true);
    expect(nameInput().value).toBe("");
    expect(screen.queryByRole("button", { name: "Limpar" })).toBeNull();
  });
});

describe("NewProjectDialog readiness", () => {
  it.each([
    {
      summary: "checking" as const,
      busy: false,
      key: "chave",
      notice: "Verificando o computador...",
      tone: "info",
      panel: true,
      enabled: false,
    },
    {
      summary: "needs-setup" as const,
      busy: false,
      key: "chave",
      notice:
        "Por favor, conclua a instalação das ferramentas acima antes de criar seu primeiro app.",
      tone: "warning",
      panel: true,
      enabled: false,
    },
    {
      summary: "ready" as const,
      busy: false,
      key: "",
      notice: "Falta a chave de acesso do Velarto.",
      tone: "warning",
      panel: false,
      enabled: false,
    },
    {
      summary: "ready" as const,
      busy: true,
      key: "chave",
      notice: null,
      tone: null,
      panel: true,
      enabled: false,
    },
    {
      summary: "ready" as const,
      busy: false,
      key: "chave",
      notice: null,
      tone: null,
      panel: false,
      enabled: true,
    },
  ])(
    "summary $summary, busy $busy, key '$key': notice $notice, panel $panel, enabled $enabled",
    ({ summary, busy, key, notice, tone, panel, enabled }) => {
      renderDialog({ setup: fakeSetup(summary, busy), settings: { ...SETTINGS, adminToken: key } });
      type("meu-app");
      const notices = document.querySelectorAll("[data-tone]");
      if (notice === null) {
        expect(notices).toHaveLength(0);
      } else {
        expect(notices).toHaveLength(1);
        expect(notices[0].getAttribute("data-tone")).toBe(tone);
        expect(notices[0].textContent).toContain(notice);
      }
      const shown = screen.queryByTestId("setup-panel");
      expect(shown !== null).toBe(panel);
      if (shown) expect(shown.getAttribute("data-compact")).toBe("true");
      expect(submitButton().disabled).toBe(!enabled);
      expect((screen.getByRole("button", { name: "Cancelar" }) as HTMLButtonElement).disabled).toBe(
        busy,
      );
    },
  );

  it("opens the settings from the missing-key notice", () => {
    const { onOpenSettings } = renderDialog({ settings: { ...SETTINGS, adminToken: "" } });
    fireEvent.click(screen.getByRole("button", { name: "Configurações" }));
    expect(onOpenSettings).toHaveBeenCalledTimes(1);
  });

  it("follows the setup controller as it becomes ready", () => {
    const setup = fakeSetup("checking");
    renderDialog({ setup });
    type("meu-app");
    expect(submitButton().disabled).toBe(true);
    act(() => setup.set({ summary: "ready" }));
    expect(screen.queryByTestId("setup-panel")).toBeNull();
    expect(submitButton().disabled).toBe(false);
  });

  it.each([
    { summary: "needs-setup" as const, typed: "meu-app", starts: 0 },
    { summary: "ready" as const, typed: "meu-app-", starts: 1 },
    { summary: "ready" as const, typed: "meu-app", starts: 1 },
  ])(
    "Enter with summary $summary and name $typed starts $starts creation(s)",
    ({ summary, typed, starts }) => {
      const setup = fakeSetup(summary);
      createProjectMock.mockReturnValue(new Promise(() => {}));
      renderDialog({ setup });
      type(typed);
      fireEvent.keyDown(nameInput(), { key: "Enter" });
      expect(createProjectMock).toHaveBeenCalledTimes(starts);
      if (starts)
        expect(createProjectMock).toHaveBeenCalledWith("meu-app", expect.any(Function), {
          legacySources: [],
          vercelTeamId: null,
        });
    },
  );
});

describe("NewProjectDialog creation", () => {
  it("shows the running step and cannot be dismissed while creating", async () => {
    const creation = pendingCreation();
    const { onClose } = renderDialog();
    type("meu-app");
    fireEvent.click(submitButton());

    expect(
      screen.getByText("Criando “meu-app”... Isso leva alguns minutos. Não feche o programa."),
    ).toBeTruthy();
    expect(screen.getByText("Etapa 1/5")).toBeTruthy();
    expect(screen.getByText("Começando...")).toBeTruthy();

    creation.report(4, "Vercel: Building");
    expect(screen.getByText("Etapa 4/5")).toBeTruthy();
    expect(screen.getByText("70%")).toBeTruthy();
    expect(screen.getByText("Vercel: Building").getAttribute("title")).toBe("Vercel: Building");

    fireEvent.keyDown(window, { key: "Escape" });
    mouseClick(backdrop());
    expect(onClose).not.toHaveBeenCalled();
    expect(screen.queryByRole("button", { name: "Fechar" })).toBeNull();
    expect(screen.queryByRole("button", { name: "Cancelar" })).toBeNull();
    expect(screen.getByRole("dialog")).toBeTruthy();
    await creation.succeed();
  });

  it("hands the chosen old files to the creation", async () => {
    vi.mocked(pickLegacyFolder).mockResolvedValueOnce(["/velho/app"]);
    createProjectMock.mockReturnValue(new Promise(() => {}));
    renderDialog();
    expect(
      screen.getByText(
        "Tem um app antigo em HTML/JavaScript? Selecione a pasta ou os arquivos dele para servir de base.",
      ),
    ).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Selecionar pasta" }));
    await settle();
    expect(
      screen.getByText(
        "Os arquivos serão copiados para _legacy_reference e o Claude Code já abre com o pedido de migração.",
      ),
    ).toBeTruthy();
    type("meu-app");
    fireEvent.click(submitButton());
    expect(createProjectMock).toHaveBeenCalledWith("meu-app", expect.any(Function), {
      legacySources: ["/velho/app"],
      vercelTeamId: null,
    });
  });

  it.each([
    [null, 800],
    ["3 arquivos copiados (1,0 MB) para _legacy_reference.", 1500],
  ])("after a clean success (imported %j) closes itself after %i ms", async (imported, delay) => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const creation = pendingCreation();
    const { onClose, onCreated } = renderDialog();
    type("meu-app");
    fireEvent.click(submitButton());
    await creation.succeed({ imported });

    expect(onCreated).toHaveBeenCalledWith(RECORD);
    expect(screen.getByText("“meu-app” está no ar!")).toBeTruthy();
    expect(screen.getByText("Projeto criado com sucesso!")).toBeTruthy();
    expect(screen.getByText("100%")).toBeTruthy();
    expect(screen.queryByText("Concluído")).toBeNull();
    if (imported)
      expect(screen.getByText(imported).closest("[data-tone]")?.getAttribute("data-tone")).toBe(
        "success",
      );
    expect(screen.queryByRole("button", { name: "Concluir" })).toBeNull();

    act(() => {
      vi.advanceTimersByTime(delay - 1);
    });
    expect(onClose).not.toHaveBeenCalled();
    act(() => {
      vi.advanceTimersByTime(1);
    });
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("cancels the automatic close when the dialog goes away first", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const creation = pendingCreation();
    const { onClose } = renderDialog();
    type("meu-app");
    fireEvent.click(submitButton());
    await creation.succeed();
    cleanup();
    act(() => {
      vi.advanceTimersByTime(5000);
    });
    expect(onClose).not.toHaveBeenCalled();
  });

  it("stays open with the warnings until the user presses Concluir", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const warnings = [
      "Projeto criado, mas não consegui copiar os arquivos do app antigo: sem espaço Use “Importar arquivos de referência” no card do app para tentar de novo.",
      "Projeto criado, mas não foi possível abrir o Claude Code: terminal ausente",
    ];
    const creation = pendingCreation();
    const { onClose } = renderDialog();
    type("meu-app");
    fireEvent.click(submitButton());
    await creation.succeed({ warnings });

    const shown = [...document.querySelectorAll("[data-tone='warning']")].map((n) => n.textContent);
    expect(shown).toEqual(warnings);
    act(() => {
      vi.advanceTimersByTime(10000);
    });
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole("button", { name: "Concluir" }));
    expect(onClose).toHaveBeenCalledTimes(1);
  });
  it("ends with a warning instead of hanging when the list cannot take the new app", async () => {
    const creation = pendingCreation();
    const { onClose } = renderDialog({
      onCreated: () => {
        throw new Error("armazenamento cheio");
      },
    });
    type("meu-app");
    fireEvent.click(submitButton());
    await creation.succeed();

    expect(screen.getByText("“meu-app” está no ar!")).toBeTruthy();
    expect(
      screen.getByText("Projeto criado, mas não consegui mostrá-lo na lista: armazenamento cheio"),
    ).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Concluir" }));
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});

describe("NewProjectDialog focus and announcements", () => {
  it("moves focus to the progress when a creation starts and to the failure when it fails", async () => {
    const creation = pendingCreation();
    renderDialog();
    type("meu-app");
    fireEvent.click(submitButton());
    expect(document.activeElement).toBe(
      screen.getByRole("progressbar").closest("[data-dialog-focus]"),
    );
    await creation.fail(new CreationError(4, "A Vercel recusou."));
    expect(document.activeElement).toBe(screen.getByRole("alert"));
  });

  it("announces a success, which outlives the dialog's closing", async () => {
    render(<LiveAnnouncer />);
    const creation = pendingCreation();
    renderDialog();
    type("meu-app");
    fireEvent.click(submitButton());
    await creation.succeed();
    const polite = document.querySelector("[aria-live='polite'][aria-atomic='true']");
    expect(polite?.textContent).toBe("Projeto criado com sucesso! “meu-app” está no ar!");
  });
});

describe("NewProjectDialog failures", () => {
  async function failWith(failure: unknown, reports: [number, string][] = []) {
    const creation = pendingCreation();
    const rendered = renderDialog();
    type("meu-app");
    fireEvent.click(submitButton());
    for (const [step, text] of reports) creation.report(step, text);
    await creation.fail(failure);
    return rendered;
  }

  function panel(): HTMLElement {
    return screen.getByRole("alert");
  }

  it("words a plain error as unexpected under the step last reported", async () => {
    await failWith(new Error("disco cheio"), [
      [1, "Verificando configurações..."],
      [4, "Vinculando projeto à Vercel..."],
    ]);
    const box = within(panel());
    expect(
      box.getByText("Não deu certo na etapa 4 de 5 (conectando com a vercel e gerando link)."),
    ).toBeTruthy();
    expect(box.getByText("Aconteceu um erro inesperado. Tente novamente.")).toBeTruthy();
    expect(
      box.getByText("Clique em “Tentar novamente”. O que já foi feito é reaproveitado."),
    ).toBeTruthy();
    expect(box.getByText("Detalhes técnicos (para suporte)")).toBeTruthy();
    expect(panel().querySelector("pre")?.textContent).toBe("disco cheio");
    expect(box.queryByRole("button")).toBeNull();
  });

  it("brings a taken name back in the focused field, selected, to be typed over", async () => {
    const message =
      "O nome “meu-app” já é usado por um projeto da sua conta da Vercel. Escolha outro nome.";
    await failWith(new CreationError(1, message, { nameTaken: true }));
    const input = nameInput();
    expect(document.activeElement).toBe(input);
    expect(input.disabled).toBe(false);
    expect([input.selectionStart, input.selectionEnd]).toEqual([0, "meu-app".length]);
    expect(screen.getByText(message)).toBeTruthy();
    expect(input.getAttribute("aria-invalid")).toBe("true");
    // Nothing was made, so there is nothing to retry from.
    expect(screen.queryByRole("alert")).toBeNull();
    expect(submitButton().textContent).toContain("Criar e Publicar");

    createProjectMock.mockReturnValue(new Promise(() => {}));
    type("meu-app-novo");
    expect(screen.queryByText(message)).toBeNull();
    fireEvent.click(submitButton());
    expect(createProjectMock.mock.calls[1]?.[0]).toBe("meu-app-novo");
  });

  it("shows no technical block when the details are empty", async () => {
    await failWith(
      new CreationError(2, "O repositório foi clonado, mas veio vazio.", { details: "" }),
    );
    expect(
      within(panel()).getByText("Não deu certo na etapa 2 de 5 (baixando estrutura do template)."),
    ).toBeTruthy();
    expect(screen.queryByText("Detalhes técnicos (para suporte)")).toBeNull();
  });

  it("sends the user to the settings and retries the same name from its checkpoints", async () => {
    const { onOpenSettings } = await failWith(
      new CreationError(1, "A chave de acesso foi recusada pelo servidor.", {
        action: { kind: "settings" },
      }),
    );
    const box = within(panel());
    expect(
      box.getByText("Não deu certo na etapa 1 de 5 (registrando projeto no servidor)."),
    ).toBeTruthy();
    expect(
      box.getByText("Depois, clique em “Tentar novamente”. O que já foi feito é reaproveitado."),
    ).toBeTruthy();
    fireEvent.click(box.getByRole("button", { name: "Abrir Configurações" }));
    expect(onOpenSettings).toHaveBeenCalledTimes(1);

    // The form stays usable in the error phase, and the retry runs the same name again.
    expect(
      screen.getByText("Dê um nome ao seu app. Ele também vira o endereço do app na internet."),
    ).toBeTruthy();
    expect(nameInput().value).toBe("meu-app");
    createProjectMock.mockReturnValue(new Promise(() => {}));
    fireEvent.click(submitButton("Tentar novamente"));
    expect(createProjectMock).toHaveBeenCalledTimes(2);
    expect(createProjectMock.mock.calls[1][0]).toBe("meu-app");
  });

  it.each<[CreationAction, string, string]>([
    [{ kind: "setup", id: "gh" }, "Instalar GitHub CLI", "gh"],
    [{ kind: "setup", id: "git" }, "Instalar Git", "git"],
    [{ kind: "setup", id: "github-auth" }, "Conectar Conta do GitHub", "github-auth"],
    [{ kind: "setup", id: "vercel" }, "Instalar Vercel CLI", "vercel"],
    [{ kind: "setup", id: "vercel-auth" }, "Conectar Conta da Vercel", "vercel-auth"],
    [{ kind: "reconnect", id: "github-auth" }, "Reconectar Conta do GitHub", "github-auth"],
    [{ kind: "reconnect", id: "vercel-auth" }, "Reconectar Conta da Vercel", "vercel-auth"],
  ])("remedy %o reads %j and reconnects %s", async (action, label, id) => {
    const { setup } = await failWith(new CreationError(1, "Falhou.", { action }));
    fireEvent.click(within(panel()).getByRole("button", { name: label }));
    expect(setup.reconnect).toHaveBeenCalledWith(id);
  });

  it("disables the remedy and shows the compact panel while the remedy runs", async () => {
    const { setup } = await failWith(
      new CreationError(1, "A conta do GitHub não está conectada.", {
        action: { kind: "setup", id: "github-auth" },
      }),
    );
    act(() => setup.set({ busy: true }));
    const remedy = within(panel()).getByRole("button", {
      name: "Conectar Conta do GitHub",
    }) as HTMLButtonElement;
    expect(remedy.disabled).toBe(true);
    expect(remedy.querySelector(".animate-spin")).not.toBeNull();
    expect(screen.getByTestId("setup-panel")).toBeTruthy();
    expect(submitButton("Tentar novamente").disabled).toBe(true);

    act(() => setup.set({ busy: false }));
    expect(submitButton("Tentar novamente").disabled).toBe(false);
  });

  it.each([
    ["Escape", () => fireEvent.keyDown(window, { key: "Escape" })],
    ["the backdrop", () => mouseClick(backdrop())],
    ["Cancelar", () => fireEvent.click(screen.getByRole("button", { name: "Cancelar" }))],
  ])("can be closed with %s after a failure", async (_how, close) => {
    const { onClose } = await failWith(new CreationError(3, "Não foi possível salvar."));
    close();
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});

describe("where on Vercel the app is made", () => {
  const team = (id: string, name: string, fields: Partial<VercelTeam> = {}): VercelTeam => ({
    id,
    slug: name,
    name,
    personal: false,
    owner: true,
    ...fields,
  });
  const PERSONAL = team("team_ana", "ana", { personal: true });
  const ACME = team("team_acme", "Acme");

  beforeEach(() => window.localStorage.clear());

  it.each([
    ["one team: nothing is said", [PERSONAL], [PERSONAL], null, false],
    [
      "a second team the user does not own: the place is said, nothing to choose",
      [PERSONAL, team("team_c", "Cliente", { owner: false })],
      [PERSONAL],
      "Será criado na sua conta pessoal da Vercel.",
      false,
    ],
    [
      "a second team the user owns: the place can be chosen",
      [PERSONAL, ACME],
      [PERSONAL, ACME],
      "Será criado na sua conta pessoal da Vercel.",
      true,
    ],
  ])("%s", async (_case, teams, offered, sentence, choice) => {
    vi.mocked(loadCreationPlaces).mockResolvedValue({
      severalTeams: teams.length > 1,
      offered,
      chosen: PERSONAL,
    });
    renderDialog();
    await settle();
    if (sentence === null) expect(screen.queryByText(/Será criado/)).toBeNull();
    else expect(screen.getByText(sentence)).toBeTruthy();
    expect(screen.queryByLabelText("Onde criar na Vercel") !== null).toBe(choice);
  });

  it("the team chosen goes to the creation and is remembered for the next app", async () => {
    vi.mocked(loadCreationPlaces).mockResolvedValue({
      severalTeams: true,
      offered: [PERSONAL, ACME],
      chosen: PERSONAL,
    });
    createProjectMock.mockReturnValue(new Promise(() => {}));
    renderDialog();
    await settle();
    fireEvent.change(screen.getByLabelText("Onde criar na Vercel"), {
      target: { value: ACME.id },
    });
    expect(screen.getByText("Será criado no time “Acme” da Vercel.")).toBeTruthy();
    type("meu-app");
    fireEvent.click(submitButton());
    expect(createProjectMock).toHaveBeenCalledWith("meu-app", expect.any(Function), {
      legacySources: [],
      vercelTeamId: ACME.id,
    });
    expect(window.localStorage.getItem("velarto:vercel-team")).toBe(ACME.id);
  });
});
