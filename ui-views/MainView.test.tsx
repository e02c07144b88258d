import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/preact";
import type { SetupController } from "../ui-core/setup/controller";
import type { AppSettings, ProjectRecord } from "../ui-core/store";
import { Modal } from "./ui/dialog";
import { GROWING_LIST_BATCH } from "./ui/growing-list";
import { fakeIntersectionObserver } from "./ui/testing/intersection";

vi.mock("../ui-core/store", () => ({
  loadProjects: vi.fn(),
  addProject: vi.fn(),
  removeProject: vi.fn(),
  restoreProject: vi.fn(),
  restoreProjectList: vi.fn(async () => []),
  loadSettings: vi.fn(),
  loadPlainSettings: vi.fn(),
  saveSettings: vi.fn(),
}));
vi.mock("../ui-core/runner", () => ({
  openUrl: vi.fn(),
  openClaudeCode: vi.fn(),
  openFolder: vi.fn(),
}));
vi.mock("../ui-core/setup/controller", () => ({ createSetupController: vi.fn() }));

// The dialogs are stood in by frames that expose the operations the main view hands them.
vi.mock("./creation/NewProjectDialog", () => ({
  NewProjectDialog: (props: {
    open: boolean;
    onClose: () => void;
    existingNames: readonly string[];
    onCreated: (record: ProjectRecord) => void;
    onOpenSettings: () => void;
    returnFocus?: () => HTMLElement | null;
  }) => (
    <Modal
      open={props.open}
      onClose={props.onClose}
      title="Criar novo aplicativo"
      returnFocus={props.returnFocus}
    >
      <p data-testid="names">{props.existingNames.join(",")}</p>
      <button type="button" onClick={() => props.onCreated(NEW_RECORD)}>
        criado
      </button>
      <button type="button" onClick={props.onOpenSettings}>
        abrir configurações
      </button>
    </Modal>
  ),
}));
vi.mock("./settings/SettingsDialog", () => ({
  SettingsDialog: (props: {
    open: boolean;
    onClose: () => void;
    settings: AppSettings;
    keyLoading?: boolean;
    onSave: (s: AppSettings) => Promise<void>;
  }) => (
    <Modal open={props.open} onClose={props.onClose} title="Configurações">
      <p data-testid="api-url">{props.settings.apiUrl}</p>
      <p data-testid="key">{props.keyLoading ? "lendo" : props.settings.adminToken}</p>
      <button
        type="button"
        onClick={() =>
          props
            .onSave({ ...props.settings, apiUrl: "https://novo.example" })
            .catch((e: Error) => document.body.setAttribute("data-save-error", e.message))
        }
      >
        salvar
      </button>
    </Modal>
  ),
}));

import { createSetupController } from "../ui-core/setup/controller";
import {
  addProject,
  loadPlainSettings,
  loadProjects,
  loadSettings,
  removeProject,
  restoreProject,
  restoreProjectList,
  saveSettings,
} from "../ui-core/store";
import { App } from "./App";

const SETTINGS: AppSettings = {
  adminToken: "segredo",
  apiUrl: "https://api.velarto.app",
  templateRepo: "dono/modelo",
};

function project(n: number): ProjectRecord {
  return {
    id: `id-${n}`,
    name: `app-${n}`,
    vercelUrl: `https://app-${n}.vercel.app`,
    localPath: `/docs/VelartoProjects/app-${n}`,
    apiKey: "k",
    createdAt: `2026-01-${String(10 + n).padStart(2, "0")}T00:00:00.000Z`,
  };
}

const NEW_RECORD = project(99);

function fakeSetup(summary: "checking" | "ready" | "needs-setup" = "ready") {
  const listeners = new Set<() => void>();
  const fake = {
    summary,
    busy: false,
    items: [],
    pending: [],
    version: 0,
    recheck: vi.fn(async () => {}),
    fixAll: vi.fn(async () => {}),
    subscribe(listener: () => void) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    publish(change: Partial<{ summary: typeof summary; busy: boolean }>) {
      Object.assign(fake, change);
      fake.version++;
      for (const l of listeners) l();
    },
  };
  vi.mocked(createSetupController).mockReturnValue(fake as unknown as SetupController);
  return fake;
}

async function start(
  projects: ProjectRecord[] = [],
  summary?: "checking" | "ready" | "needs-setup",
) {
  vi.mocked(loadProjects).mockReturnValue(projects);
  vi.mocked(restoreProjectList).mockResolvedValue(projects);
  vi.mocked(loadSettings).mockResolvedValue(SETTINGS);
  vi.mocked(loadPlainSettings).mockReturnValue({
    apiUrl: SETTINGS.apiUrl,
    templateRepo: SETTINGS.templateRepo,
  });
  const setup = fakeSetup(summary);
  await act(async () => {
    render(<App />);
  });
  return setup;
}

const createButtons = () => screen.queryAllByRole("button", { name: "Criar Novo Aplicativo" });
const sectionHead = () =>
  screen.getByRole("heading", { name: "Seus aplicativos" }).parentElement!.parentElement!;

/** Clicks and lets the action's promises settle. */
async function press(element: HTMLElement) {
  await act(async () => {
    fireEvent.click(element);
  });
}

beforeEach(() => vi.clearAllMocks());
afterEach(cleanup);

describe("MainView", () => {
  it("draws at once while the key is still read from the credential store, which the settings await", async () => {
    vi.mocked(loadProjects).mockReturnValue([]);
    vi.mocked(loadPlainSettings).mockReturnValue({
      apiUrl: "https://sem-chave.example",
      templateRepo: SETTINGS.templateRepo,
    });
    let finish!: (s: AppSettings) => void;
    vi.mocked(loadSettings).mockReturnValue(new Promise((resolve) => (finish = resolve)));
    const setup = fakeSetup("checking");
    render(<App />);
    await act(async () => {});
    expect(screen.getByRole("heading", { name: "Seus aplicativos" })).toBeTruthy();
    expect(setup.recheck).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByRole("button", { name: "Configurações" }));
    expect(screen.getByTestId("api-url").textContent).toBe("https://sem-chave.example");
    expect(screen.getByTestId("key").textContent).toBe("lendo");
    await act(async () => finish(SETTINGS));
    await act(async () => {});
    expect(screen.getByTestId("key").textContent).toBe(SETTINGS.adminToken);
    expect(screen.getByTestId("api-url").textContent).toBe(SETTINGS.apiUrl);
    expect(loadProjects).toHaveBeenCalledTimes(1);
    expect(setup.recheck).toHaveBeenCalledTimes(1);
  });

  it("with no project shows the invitation and the empty state's own create button", async () => {
    await start([]);
    expect(
      screen.getByText("Crie, publique e continue editando seus apps com o Claude Code."),
    ).toBeTruthy();
    expect(
      screen.getByText("Nenhum aplicativo criado ainda. Clique no botão abaixo para começar!"),
    ).toBeTruthy();
    expect(createButtons()).toHaveLength(1);
    expect(
      within(sectionHead()).queryByRole("button", { name: "Criar Novo Aplicativo" }),
    ).toBeNull();
  });

  it.each([
    [1, "1 aplicativo criado neste computador."],
    [4, "4 aplicativos criados neste computador."],
  ])(
    "with %i projects shows the count, the cards in order and one create button",
    async (n, text) => {
      const list = Array.from({ length: n }, (_, i) => project(n - i));
      await start(list);
      expect(screen.getByText(text)).toBeTruthy();
      expect(screen.getAllByRole("article").map((a) => a.querySelector("h3")?.textContent)).toEqual(
        list.map((p) => p.name),
      );
      expect(createButtons()).toHaveLength(1);
      expect(
        within(sectionHead()).getByRole("button", { name: "Criar Novo Aplicativo" }),
      ).toBeTruthy();
      expect(screen.queryByText(/Nenhum aplicativo criado ainda/)).toBeNull();
    },
  );

  it("builds the first cards, and the others as the end of the list comes near", async () => {
    const edge = fakeIntersectionObserver(false);
    const list = Array.from({ length: 8 }, (_, i) => project(8 - i));
    await start(list);
    const names = () =>
      screen.getAllByRole("article").map((a) => a.querySelector("h3")?.textContent);
    expect(screen.getByText("8 aplicativos criados neste computador.")).toBeTruthy();
    expect(names()).toEqual(list.slice(0, GROWING_LIST_BATCH).map((p) => p.name));
    await act(async () => edge.setNear(true));
    await waitFor(() => expect(names()).toEqual(list.map((p) => p.name)));
    vi.unstubAllGlobals();
  });

  it("shows the header with the title and opens the settings and setup dialogs", async () => {
    await start([]);
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Velarto Hub");
    fireEvent.click(screen.getByRole("button", { name: "Configurações" }));
    expect(screen.getByRole("dialog", { name: "Configurações" })).toBeTruthy();
    fireEvent.keyDown(window, { key: "Escape" });
    fireEvent.click(screen.getByTitle("Ver preparação do computador"));
    expect(screen.getByRole("dialog", { name: "Preparação do computador" })).toBeTruthy();
  });

  it("shows a settings problem as an error toast", async () => {
    vi.mocked(loadProjects).mockReturnValue([]);
    vi.mocked(loadSettings).mockImplementation(async (onProblem) => {
      onProblem?.("Não consegui ler a chave de acesso.");
      return SETTINGS;
    });
    fakeSetup();
    await act(async () => {
      render(<App />);
    });
    expect(screen.getByRole("alert").textContent).toContain("Não consegui ler a chave de acesso.");
  });

  it("puts a created project first with the list the store returns", async () => {
    await start([project(1)]);
    vi.mocked(addProject).mockReturnValue([NEW_RECORD, project(1)]);
    fireEvent.click(createButtons()[0]);
    const dialog = screen.getByRole("dialog", { name: "Criar novo aplicativo" });
    expect(within(dialog).getByTestId("names").textContent).toBe("app-1");
    fireEvent.click(within(dialog).getByRole("button", { name: "criado" }));
    expect(addProject).toHaveBeenCalledWith(NEW_RECORD);
    expect(screen.getByText("2 aplicativos criados neste computador.")).toBeTruthy();
    expect(screen.getAllByRole("article")[0].querySelector("h3")?.textContent).toBe("app-99");
  });

  it("after a first creation, focus leaves the dialog for the new card's main action", async () => {
    await start([]);
    vi.mocked(addProject).mockReturnValue([NEW_RECORD]);
    const opener = createButtons()[0];
    opener.focus();
    fireEvent.click(opener);
    fireEvent.click(screen.getByRole("button", { name: "criado" }));
    // The empty state, and with it the button that opened the dialog, is gone.
    expect(opener.isConnected).toBe(false);
    fireEvent.keyDown(window, { key: "Escape" });
    const focused = document.activeElement as HTMLElement;
    expect(focused.textContent).toBe("Abrir Claude Code");
    expect(focused.closest("article")?.querySelector("h3")?.textContent).toBe("app-99");
  });

  it("never lets the setup badge replace an open new-project dialog", async () => {
    await start([]);
    fireEvent.click(createButtons()[0]);
    // The badge lies in the inert page; here the click is forced on it.
    fireEvent.click(screen.getByTitle("Ver preparação do computador"));
    expect(screen.getAllByRole("dialog")).toHaveLength(1);
    expect(screen.getByRole("dialog", { name: "Criar novo aplicativo" })).toBeTruthy();
  });

  it("keeps a created project on screen and reports it when the list cannot be stored", async () => {
    await start([]);
    vi.mocked(addProject).mockImplementation(() => {
      throw new Error("QuotaExceededError");
    });
    fireEvent.click(createButtons()[0]);
    fireEvent.click(screen.getByRole("button", { name: "criado" }));
    expect(screen.getAllByRole("article")).toHaveLength(1);
    expect(screen.getByRole("alert").textContent).toContain("QuotaExceededError");
  });

  it("opens the settings over the new-project dialog and Escape closes only the settings", async () => {
    await start([]);
    fireEvent.click(createButtons()[0]);
    fireEvent.click(screen.getByRole("button", { name: "abrir configurações" }));
    const dialogs = screen.getAllByRole("dialog").map((d) => d.getAttribute("aria-labelledby"));
    expect(dialogs).toHaveLength(2);
    expect(screen.getAllByRole("dialog")[1]).toBe(
      screen.getByRole("dialog", { name: "Configurações" }),
    );
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.queryByRole("dialog", { name: "Configurações" })).toBeNull();
    expect(screen.getByRole("dialog", { name: "Criar novo aplicativo" })).toBeTruthy();
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("keeps the settings that saving returns", async () => {
    await start([]);
    vi.mocked(saveSettings).mockImplementation(async (s) => ({
      ...s,
      apiUrl: "https://guardado.example",
    }));
    fireEvent.click(screen.getByRole("button", { name: "Configurações" }));
    await press(screen.getByRole("button", { name: "salvar" }));
    expect(saveSettings).toHaveBeenCalledWith({ ...SETTINGS, apiUrl: "https://novo.example" });
    expect(screen.getByTestId("api-url").textContent).toBe("https://guardado.example");
  });

  it("hands a refused save back to the dialog and shows what is stored now", async () => {
    await start([]);
    vi.mocked(saveSettings).mockRejectedValue(new Error("Não consegui guardar a chave de acesso."));
    vi.mocked(loadPlainSettings).mockReturnValue({
      apiUrl: "https://relido.example",
      templateRepo: SETTINGS.templateRepo,
    });
    fireEvent.click(screen.getByRole("button", { name: "Configurações" }));
    await press(screen.getByRole("button", { name: "salvar" }));
    // The refusal, then what is stored now, without asking the credential store again
    // (it has just failed, perhaps after hanging): the key shown is the one held.
    await act(async () => {});
    expect(loadSettings).toHaveBeenCalledTimes(1);
    expect(screen.getByTestId("key").textContent).toBe(SETTINGS.adminToken);
    expect(document.body.getAttribute("data-save-error")).toBe(
      "Não consegui guardar a chave de acesso.",
    );
    expect(screen.getByTestId("api-url").textContent).toBe("https://relido.example");
  });

  it("shows the full setup panel only while no main dialog is open", async () => {
    const setup = await start([], "checking");
    const panel = () => screen.queryByRole("heading", { name: "Preparar o computador" });
    expect(panel()).toBeNull();
    act(() => setup.publish({ summary: "needs-setup" }));
    expect(panel()).not.toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Configurações" }));
    expect(panel()).not.toBeNull();
    fireEvent.keyDown(window, { key: "Escape" });
    fireEvent.click(createButtons()[0]);
    expect(panel()).toBeNull();
    fireEvent.keyDown(window, { key: "Escape" });
    expect(panel()).not.toBeNull();
    act(() => setup.publish({ summary: "ready" }));
    expect(panel()).toBeNull();
  });

  it("an empty list at start shows the apps the host's copy gives back", async () => {
    vi.mocked(loadProjects).mockReturnValue([]);
    vi.mocked(restoreProjectList).mockResolvedValue([project(2), project(1)]);
    vi.mocked(loadSettings).mockResolvedValue(SETTINGS);
    vi.mocked(loadPlainSettings).mockReturnValue(SETTINGS);
    fakeSetup();
    await act(async () => {
      render(<App />);
    });
    await waitFor(() => expect(screen.getAllByRole("article")).toHaveLength(2));
  });

  it("removes an app from the list after asking, and its toast's “Desfazer” brings it back", async () => {
    const list = [project(2), project(1)];
    await start(list);
    vi.mocked(removeProject).mockReturnValue([project(1)]);
    vi.mocked(restoreProject).mockReturnValue(list);
    const card = screen.getAllByRole("article")[0]!;
    await press(within(card).getByRole("button", { name: "Mais ações de app-2" }));
    await press(screen.getByRole("menuitem", { name: "Remover da lista" }));
    const dialog = screen.getByRole("dialog");
    expect(dialog.textContent).toContain("Nada é apagado.");
    expect(dialog.textContent).toContain("/docs/VelartoProjects/app-2");
    expect(removeProject).not.toHaveBeenCalled();
    await press(within(dialog).getByRole("button", { name: "Remover da lista" }));
    expect(removeProject).toHaveBeenCalledWith("id-2");
    expect(screen.getAllByRole("article").map((a) => a.querySelector("h3")?.textContent)).toEqual([
      "app-1",
    ]);
    expect(screen.getByRole("status").textContent).toContain("“app-2” saiu da lista.");
    await press(screen.getByRole("button", { name: "Desfazer" }));
    expect(restoreProject).toHaveBeenCalledWith(list[0]);
    expect(screen.getAllByRole("article")).toHaveLength(2);
    expect(screen.queryByRole("button", { name: "Desfazer" })).toBeNull();
  });

  it("cancelling the question removes nothing", async () => {
    await start([project(1)]);
    await press(screen.getByRole("button", { name: "Mais ações de app-1" }));
    await press(screen.getByRole("menuitem", { name: "Remover da lista" }));
    await press(within(screen.getByRole("dialog")).getByRole("button", { name: "Cancelar" }));
    expect(removeProject).not.toHaveBeenCalled();
    expect(screen.getAllByRole("article")).toHaveLength(1);
  });
});
