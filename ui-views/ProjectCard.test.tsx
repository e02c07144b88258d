import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/preact";
import type { ProjectRecord } from "../ui-core/store";

vi.mock("../ui-core/runner", () => ({
  openUrl: vi.fn(),
  openClaudeCode: vi.fn(),
  openFolder: vi.fn(),
  runTool: vi.fn(),
}));
vi.mock("../ui-core/publish", () => ({ queuedPublicationState: vi.fn() }));
vi.mock("../ui-core/live-state", () => ({ watchLiveState: vi.fn() }));

import { FIX_BUILD_LABEL, FIX_BUILD_PROMPT, LOG_UNAVAILABLE } from "../ui-core/build-fix";
import { watchLiveState } from "../ui-core/live-state";
import { queuedPublicationState } from "../ui-core/publish";
import { openClaudeCode, openFolder, openUrl, runTool, type ToolResult } from "../ui-core/runner";
import { failed, result, settle, succeeded } from "../ui-core/setup/testing/scripted-tools";
import { installRecordingFileHost, type FakeHost } from "../ui-core/testing/fake-host";
import { versionDay, type LiveState } from "../ui-core/versions";
import {
  cardFocusTarget,
  creationDate,
  liveLabel,
  ProjectCard,
  publishedLabel,
  siteLabel,
} from "./ProjectCard";
import { LiveAnnouncer } from "./ui/announcer";
import { doubleClick } from "./ui/testing/pointer";

const onPublish = vi.fn();
import { ToastProvider } from "./ui/toast";

const PROJECT: ProjectRecord = {
  id: "p1",
  name: "vistoria-imoveis",
  vercelUrl: "https://vistoria-imoveis.vercel.app",
  localPath: "/home/ana/Documents/VelartoProjects/vistoria-imoveis",
  apiKey: "k",
  createdAt: "2026-03-05T12:00:00.000Z",
  vercelTeamId: "team_ana",
};

function deferred() {
  let resolve!: () => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<void>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

function card(root: HTMLElement = document.body) {
  const q = within(root);
  return {
    site: () => root.querySelector("h3 + button") as HTMLButtonElement,
    claude: () => q.getByRole("button", { name: "Abrir Claude Code" }) as HTMLButtonElement,
    browser: () => q.getByRole("button", { name: "Abrir no Navegador" }) as HTMLButtonElement,
    folder: () => q.getByRole("button", { name: "Abrir Pasta Local" }) as HTMLButtonElement,
    importFiles: () =>
      q.getByRole("button", { name: "Importar arquivos de referência" }) as HTMLButtonElement,
    status: () => root.querySelector("[data-status]") as HTMLElement,
  };
}

/** Clicks and lets the action's promises settle. */
async function press(element: HTMLElement) {
  await act(async () => {
    fireEvent.click(element);
  });
}

beforeEach(() => {
  vi.clearAllMocks();
  vi.mocked(openUrl).mockResolvedValue(undefined);
  vi.mocked(openClaudeCode).mockResolvedValue(undefined);
  vi.mocked(openFolder).mockResolvedValue(undefined);
  vi.mocked(queuedPublicationState).mockResolvedValue({ kind: "unknown" });
  vi.mocked(watchLiveState).mockReturnValue(() => {});
});
afterEach(cleanup);

describe("siteLabel", () => {
  it.each([
    ["https://meu-app.vercel.app", "meu-app.vercel.app"],
    ["http://meu-app.vercel.app", "meu-app.vercel.app"],
    ["HTTPS://meu-app.vercel.app", "HTTPS://meu-app.vercel.app"],
    ["Http://meu-app.vercel.app", "Http://meu-app.vercel.app"],
    ["meu-app.vercel.app", "meu-app.vercel.app"],
    ["https://https://x", "https://x"],
  ])("%s shows as %s", (address, label) => {
    expect(siteLabel(address)).toBe(label);
  });
});

describe("creationDate", () => {
  it("writes a stored date in the medium pt-BR style and keeps text that is no date", () => {
    expect(creationDate("2026-03-05T12:00:00.000Z")).toBe(
      new Intl.DateTimeFormat("pt-BR", { dateStyle: "medium" }).format(
        new Date("2026-03-05T12:00:00.000Z"),
      ),
    );
    expect(creationDate("ontem")).toBe("ontem");
  });
});

describe("ProjectCard", () => {
  it("shows the initial, the name, the address without its prefix, the path and the date", () => {
    render(<ProjectCard project={{ ...PROJECT, name: "ótimo-app" }} onPublish={onPublish} />);
    expect(screen.getByText("Ó")).toBeTruthy();
    expect(screen.getByTitle("ótimo-app").textContent).toBe("ótimo-app");
    expect(card().site().textContent).toBe("vistoria-imoveis.vercel.app");
    expect(card().status().textContent).toBe(PROJECT.localPath);
    const time = document.querySelector("time") as HTMLTimeElement;
    expect(time.getAttribute("datetime")).toBe(PROJECT.createdAt);
    expect(time.textContent).toBe(creationDate(PROJECT.createdAt));
  });

  it.each([
    ["site link", () => card().site()],
    ["Abrir no Navegador", () => card().browser()],
  ])("the %s opens the exact stored address", async (_name, button) => {
    const address = "HTTPS://Meu-App.vercel.app/";
    render(<ProjectCard project={{ ...PROJECT, vercelUrl: address }} onPublish={onPublish} />);
    expect(screen.getByTitle(address).textContent).toBe(address);
    await press(button());
    expect(openUrl).toHaveBeenCalledWith(address);
  });

  it.each([
    ["claude", () => card().claude(), openClaudeCode],
    ["folder", () => card().folder(), openFolder],
    ["browser", () => card().browser(), openUrl],
  ] as const)(
    "while %s runs, its button spins and the action buttons are disabled but the site link is not",
    async (_name, button, operation) => {
      const pending = deferred();
      vi.mocked(operation).mockReturnValue(pending.promise);
      render(<ProjectCard project={PROJECT} onPublish={onPublish} />);
      await press(button());
      const c = card();
      for (const b of [c.claude(), c.browser(), c.folder(), c.importFiles()]) {
        expect(b.disabled).toBe(true);
      }
      expect(button().querySelector(".animate-spin")).not.toBeNull();
      expect(c.site().disabled).toBe(false);
      await act(async () => pending.resolve());
      for (const b of [c.claude(), c.browser(), c.folder(), c.importFiles()]) {
        expect(b.disabled).toBe(false);
      }
      expect(button().querySelector(".animate-spin")).toBeNull();
    },
  );

  it("the site link still opens the site while another action runs", async () => {
    const pending = deferred();
    vi.mocked(openClaudeCode).mockReturnValue(pending.promise);
    render(<ProjectCard project={PROJECT} onPublish={onPublish} />);
    await press(card().claude());
    await press(card().site());
    expect(openUrl).toHaveBeenCalledWith(PROJECT.vercelUrl);
    expect(card().claude().disabled).toBe(true);
    await act(async () => pending.resolve());
    expect(card().claude().disabled).toBe(false);
  });

  it.each([
    [new Error("Não foi possível abrir a pasta."), "Não foi possível abrir a pasta."],
    ["pasta sumiu", "pasta sumiu"],
    [{ code: 2 }, '{"code":2}'],
  ])(
    "a failed folder action (%o) shows its text in red in place of the path",
    async (failure, text) => {
      vi.mocked(openFolder).mockRejectedValue(failure);
      render(<ProjectCard project={PROJECT} onPublish={onPublish} />);
      await press(card().folder());
      const status = card().status();
      expect(status.textContent).toBe(text);
      expect(status.getAttribute("title")).toBe(text);
      expect(status.classList.contains("text-red-300")).toBe(true);
      expect(screen.queryByText(PROJECT.localPath)).toBeNull();
      expect(card().folder().disabled).toBe(false);
    },
  );

  it("the next action clears the last error when it starts", async () => {
    vi.mocked(openFolder).mockRejectedValue(new Error("falhou"));
    const pending = deferred();
    vi.mocked(openClaudeCode).mockReturnValue(pending.promise);
    render(<ProjectCard project={PROJECT} onPublish={onPublish} />);
    await press(card().folder());
    expect(card().status().textContent).toBe("falhou");
    await press(card().claude());
    expect(card().status().textContent).toBe(PROJECT.localPath);
    await act(async () => pending.resolve());
  });

  it("calls Claude Code with the folder and no initial prompt", async () => {
    render(<ProjectCard project={PROJECT} onPublish={onPublish} />);
    await press(card().claude());
    expect(openClaudeCode).toHaveBeenCalledWith(PROJECT.localPath);
    expect(vi.mocked(openClaudeCode).mock.calls[0]).toHaveLength(1);
  });

  it("another card stays usable while one card's action runs", async () => {
    const pending = deferred();
    vi.mocked(openFolder).mockReturnValueOnce(pending.promise);
    const { container } = render(
      <div>
        <section data-testid="a">
          <ProjectCard project={PROJECT} onPublish={onPublish} />
        </section>
        <section data-testid="b">
          <ProjectCard project={{ ...PROJECT, id: "p2", name: "outro" }} onPublish={onPublish} />
        </section>
      </div>,
    );
    const [a, b] = ["a", "b"].map(
      (id) => container.querySelector(`[data-testid="${id}"]`) as HTMLElement,
    );
    await press(card(a).folder());
    expect(card(a).claude().disabled).toBe(true);
    expect(card(b).claude().disabled).toBe(false);
    await press(card(b).folder());
    expect(openFolder).toHaveBeenCalledTimes(2);
    await act(async () => pending.resolve());
  });

  it("opens the import dialog at the end of the document and closes it on request", async () => {
    const { container } = render(
      <ToastProvider>
        <ProjectCard project={PROJECT} onPublish={onPublish} />
      </ToastProvider>,
    );
    fireEvent.click(card().importFiles());
    const dialog = screen.getByRole("dialog", { name: "Importar arquivos de referência" });
    expect(container.contains(dialog)).toBe(false);
    expect(openUrl).not.toHaveBeenCalled();
    expect(openFolder).not.toHaveBeenCalled();
    fireEvent.click(within(dialog).getByRole("button", { name: "Cancelar" }));
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  // An action that ends at once (the browser or the console has started) is not run again by
  // the second click of a double click.
  it.each([
    ["site link", () => card().site(), openUrl],
    ["Abrir no Navegador", () => card().browser(), openUrl],
    ["Abrir Claude Code", () => card().claude(), openClaudeCode],
    ["Abrir Pasta Local", () => card().folder(), openFolder],
  ] as const)("a double click on %s runs it once", async (_name, button, operation) => {
    render(<ProjectCard project={PROJECT} onPublish={onPublish} />);
    await act(async () => doubleClick(button()));
    expect(operation).toHaveBeenCalledTimes(1);
  });

  it("describes each button by the project's name and keeps the visible texts", () => {
    render(<ProjectCard project={PROJECT} onPublish={onPublish} />);
    const c = card();
    for (const button of [c.site(), c.claude(), c.browser(), c.folder(), c.importFiles()]) {
      const description = document.getElementById(button.getAttribute("aria-describedby") ?? "");
      expect(description?.textContent).toBe(PROJECT.name);
    }
    expect(screen.getByRole("article", { name: PROJECT.name })).toBeTruthy();
  });

  it("announces a failed action with the project's name", async () => {
    render(<LiveAnnouncer />);
    vi.mocked(openFolder).mockRejectedValue(new Error("Não foi possível abrir a pasta."));
    render(<ProjectCard project={PROJECT} onPublish={onPublish} />);
    await press(card().folder());
    const assertive = document.querySelector("[aria-live='assertive']");
    expect(assertive?.textContent).toBe(`${PROJECT.name}: Não foi possível abrir a pasta.`);
  });

  it("finds the main action of a card on the page by the project's id", () => {
    render(
      <>
        <ProjectCard project={PROJECT} onPublish={onPublish} />
        <ProjectCard project={{ ...PROJECT, id: "p2", name: "outro" }} onPublish={onPublish} />
      </>,
    );
    const target = cardFocusTarget("p2");
    expect(target?.textContent).toBe("Abrir Claude Code");
    expect(target?.closest("article")?.querySelector("h3")?.textContent).toBe("outro");
    expect(cardFocusTarget("nenhum")).toBeNull();
  });
});

describe("publishing", () => {
  it("hands the card's app to the publication", async () => {
    render(<ProjectCard project={PROJECT} onPublish={onPublish} />);
    await press(screen.getByRole("button", { name: "Publicar alterações" }));
    expect(onPublish).toHaveBeenCalledWith(PROJECT);
  });

  it.each([
    [{ kind: "published", at: "2026-03-05T12:00:00.000Z" }, "published", "Publicado"],
    [{ kind: "unpublished" }, "unpublished", "Alterações não publicadas"],
  ] as const)("shows %j", async (state, marker, text) => {
    vi.mocked(queuedPublicationState).mockResolvedValue(state);
    render(<ProjectCard project={PROJECT} onPublish={onPublish} />);
    const line = await screen.findByText((content) => content.startsWith(text));
    expect(line.dataset.publication).toBe(marker);
  });

  it("looks again after an action and when the window is focused again", async () => {
    render(<ProjectCard project={PROJECT} onPublish={onPublish} />);
    await act(async () => {});
    const before = vi.mocked(queuedPublicationState).mock.calls.length;
    await press(card().claude());
    await act(async () => {
      window.dispatchEvent(new Event("focus"));
    });
    expect(vi.mocked(queuedPublicationState).mock.calls.length).toBe(before + 2);
  });

  it.each([
    ["2026-12-14T10:00:00Z", "Publicado agora"],
    ["2026-12-14T09:55:00Z", "Publicado há 5 minutos"],
    ["2026-12-14T07:00:00Z", "Publicado há 3 horas"],
    ["2026-12-13T10:00:00Z", "Publicado ontem"],
    ["2026-10-05T10:00:00Z", "Publicado há 2 meses"],
    ["não é data", "Publicado"],
  ])("publishedLabel(%j) is %j", (at, label) => {
    expect(publishedLabel(at, new Date("2026-12-14T10:00:30Z"))).toBe(label);
  });
});

describe("what Vercel serves", () => {
  const FAILED = {
    id: "d",
    url: "https://x",
    state: "failed",
    createdAt: 3,
    commit: null,
    message: null,
    live: false,
  } as const;
  const OLDER = Date.UTC(2026, 11, 14, 13, 30);
  it.each([
    [{ kind: "publishing" }, "publishing", "Publicando..."],
    [{ kind: "older", createdAt: OLDER }, "older", `No ar: versão de ${versionDay(OLDER)}`],
    [
      { kind: "stopped", why: "canceled", since: 1 },
      "stopped",
      "A última publicação foi cancelada. O site continua no ar com a versão anterior.",
    ],
    [
      { kind: "stopped", why: "blocked", since: null },
      "stopped",
      "A última publicação foi bloqueada pela Vercel.",
    ],
    [
      { kind: "strange", since: 1 },
      "strange",
      "A Vercel informou uma situação desconhecida para a última publicação. O site continua no ar com a versão anterior.",
    ],
    [
      { kind: "failed", since: 1, failed: FAILED },
      "failed",
      "A última publicação falhou. O site continua no ar com a versão anterior.",
    ],
  ] as [LiveState, string, string][])("%j reads %j", async (state, marker, text) => {
    vi.mocked(watchLiveState).mockImplementation((_project, _connected, onState) => {
      onState(state);
      return () => {};
    });
    render(<ProjectCard project={PROJECT} onPublish={onPublish} vercelConnected />);
    const line = document.querySelector("[data-live]") as HTMLElement;
    expect(line.dataset.live).toBe(marker);
    expect(line.querySelector("p")?.textContent ?? line.textContent).toBe(text);
  });

  it("versionDay writes the day and the time", () => {
    expect(versionDay(new Date(2026, 11, 14, 10, 30).getTime())).toBe("14/12 às 10:30");
  });

  it.each([
    [-5 * 60_000, "No ar há 5 minutos"],
    [0, "No ar desde agora"],
    // Vercel's clock ahead of this computer's.
    [2 * 60_000, "No ar desde agora"],
    [3 * 24 * 3600_000, "No ar desde agora"],
  ])("liveLabel %d ms from now is %j", (offset, label) => {
    const now = new Date("2026-12-14T10:00:00Z");
    expect(liveLabel(now.getTime() + offset, now)).toBe(label);
  });
});

describe("a failed publication", () => {
  const FAILED: LiveState = {
    kind: "failed",
    since: Date.parse("2026-12-14T10:00:00Z"),
    failed: {
      id: "dpl_2",
      url: "https://vistoria-imoveis-x1.vercel.app",
      state: "failed",
      createdAt: Date.parse("2026-12-14T11:00:00Z"),
      commit: null,
      message: null,
      live: false,
    },
  };
  // `vercel inspect URL --logs` of a failed deployment: the log on standard error, exit 1.
  const LOGS = failed({
    stderr: [
      "Vercel CLI 60.1.3 (Node.js 20.20.2)",
      "2026-12-14T11:00:01.000Z  Failed to compile.",
      'Error: Command "npm run build" exited with 1',
    ].join("\n"),
  });
  let host: FakeHost;
  let written: string[];

  beforeEach(() => {
    vi.mocked(watchLiveState).mockImplementation((_project, _connected, onState) => {
      onState(FAILED);
      return () => {};
    });
    ({ host, written } = installRecordingFileHost());
  });
  afterEach(() => host.uninstall());

  async function fixButton(): Promise<HTMLButtonElement> {
    render(<ProjectCard project={PROJECT} onPublish={onPublish} vercelConnected />);
    return (await screen.findByRole("button", { name: FIX_BUILD_LABEL })) as HTMLButtonElement;
  }

  it("the fix button waits with a spinner while the request is prepared, and asks only once", async () => {
    let answer!: (value: ToolResult) => void;
    vi.mocked(runTool).mockReturnValue(new Promise((resolve) => (answer = resolve)));
    const fix = await fixButton();
    await press(fix);
    expect(fix.disabled).toBe(true);
    expect(fix.getAttribute("aria-busy")).toBe("true");
    expect(fix.textContent).toBe("Preparando...");
    expect(fix.querySelector(".animate-spin")).not.toBeNull();
    await press(fix);
    expect(runTool).toHaveBeenCalledOnce();
    expect(vi.mocked(runTool).mock.calls[0]?.slice(0, 3)).toEqual([
      "vercel",
      ["inspect", FAILED.failed.url, "--logs", "--scope", "team_ana"],
      PROJECT.localPath,
    ]);

    await act(async () => {
      answer(LOGS);
      await settle();
    });
    expect(openClaudeCode).toHaveBeenCalledExactlyOnceWith(PROJECT.localPath, FIX_BUILD_PROMPT);
    expect(written).toHaveLength(1);
    expect(written[0]).toContain("Failed to compile.");
    expect(fix.disabled).toBe(false);
    expect(fix.textContent).toBe(FIX_BUILD_LABEL);
  });

  it.each([
    [
      "logged out",
      failed({ stderr: "Error: No existing credentials found. Please run `vercel login`" }),
    ],
    ["too slow", result({ success: false, code: null, timedOut: true })],
    ["a log without a build line", succeeded("", "Fetching deployment…")],
  ])(
    "a log that cannot be had (%s) says so with the details, and writes and opens nothing",
    async (_label, answer) => {
      vi.mocked(runTool).mockResolvedValue(answer);
      const fix = await fixButton();
      await press(fix);
      const alert = await screen.findByRole("alert");
      expect(within(alert).getByText(LOG_UNAVAILABLE)).toBeTruthy();
      expect(alert.querySelector("details")?.textContent).toContain("Detalhes técnicos");
      expect(written).toEqual([]);
      expect(openClaudeCode).not.toHaveBeenCalled();
      expect(fix.disabled).toBe(false);

      // The next try starts afresh.
      vi.mocked(runTool).mockResolvedValue(LOGS);
      await press(fix);
      await act(settle);
      expect(screen.queryByRole("alert")).toBeNull();
      expect(openClaudeCode).toHaveBeenCalledOnce();
    },
  );
});
