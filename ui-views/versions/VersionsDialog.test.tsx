import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/preact";

vi.mock("../../ui-core/runner", () => ({ openClaudeCode: vi.fn(), runTool: vi.fn() }));
vi.mock("../../ui-core/versions", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../../ui-core/versions")>()),
  loadVersions: vi.fn(),
}));

import {
  FIX_BUILD_LABEL,
  FIX_BUILD_PREPARING,
  FIX_BUILD_PROMPT,
  LOG_UNAVAILABLE,
} from "../../ui-core/build-fix";
import { openClaudeCode, runTool, type ToolResult } from "../../ui-core/runner";
import type { SetupController } from "../../ui-core/setup/controller";
import { failed, settle } from "../../ui-core/setup/testing/scripted-tools";
import type { ProjectRecord } from "../../ui-core/store";
import { installRecordingFileHost, type FakeHost } from "../../ui-core/testing/fake-host";
import { loadVersions, type Version } from "../../ui-core/versions";
import { ToastProvider } from "../ui/toast";
import { VersionsDialog } from "./VersionsDialog";

const PROJECT: ProjectRecord = {
  id: "7",
  name: "loja",
  vercelUrl: "https://loja.vercel.app",
  localPath: "/home/ana/Documents/VelartoProjects/loja",
  apiKey: "pk",
  createdAt: "2026-12-01T10:00:00.000Z",
  vercelTeamId: "team_ana",
};

const version = (id: string, fields: Partial<Version>): Version => ({
  id,
  url: `https://loja-${id}-ana.vercel.app`,
  state: "ready",
  createdAt: Date.parse("2026-12-14T10:00:00Z"),
  commit: "3f9c2ab",
  message: "Atualização",
  live: false,
  ...fields,
});

const VERSIONS = [
  version("c", { state: "failed", createdAt: Date.parse("2026-12-14T12:00:00Z") }),
  version("b", { state: "failed", createdAt: Date.parse("2026-12-14T11:00:00Z") }),
  version("a", { live: true }),
];

let host: FakeHost;
let written: string[];

beforeEach(() => {
  vi.mocked(openClaudeCode).mockReset().mockResolvedValue(undefined);
  vi.mocked(runTool).mockReset();
  vi.mocked(loadVersions).mockResolvedValue(VERSIONS);
  ({ host, written } = installRecordingFileHost());
});

afterEach(() => {
  cleanup();
  host.uninstall();
});

async function fixButtons(): Promise<HTMLButtonElement[]> {
  render(
    <ToastProvider>
      <VersionsDialog
        project={PROJECT}
        setup={{ busy: false } as SetupController}
        onClose={() => {}}
        onChanged={() => {}}
        onOpenSettings={() => {}}
      />
    </ToastProvider>,
  );
  await screen.findByRole("list", { name: "Versões publicadas" });
  return screen.getAllByRole("button", { name: FIX_BUILD_LABEL }) as HTMLButtonElement[];
}

async function click(element: HTMLElement) {
  await act(async () => {
    fireEvent.click(element);
    await settle();
  });
}

describe("asking Claude Code to fix a failed version", () => {
  it("the clicked version waits with a spinner, the others wait too, and Vercel is asked once", async () => {
    let answer!: (result: ToolResult) => void;
    vi.mocked(runTool).mockReturnValue(new Promise((resolve) => (answer = resolve)));
    const [newest, older] = await fixButtons();
    await click(older!);
    expect(older!.textContent).toBe(FIX_BUILD_PREPARING);
    expect(older!.getAttribute("aria-busy")).toBe("true");
    expect([newest!.disabled, older!.disabled]).toEqual([true, true]);
    expect(newest!.textContent).toBe(FIX_BUILD_LABEL);
    await click(newest!);
    expect(runTool).toHaveBeenCalledOnce();
    expect(vi.mocked(runTool).mock.calls[0]?.[1]).toEqual([
      "inspect",
      VERSIONS[1]!.url,
      "--logs",
      "--scope",
      "team_ana",
    ]);

    await act(async () => {
      answer(failed({ stderr: "2026-12-14T11:00:01.000Z  Failed to compile." }));
      await settle();
    });
    expect(openClaudeCode).toHaveBeenCalledExactlyOnceWith(PROJECT.localPath, FIX_BUILD_PROMPT);
    expect(written[0]).toContain("Failed to compile.");
    expect([newest!.disabled, older!.disabled]).toEqual([false, false]);
  });

  it("a log Vercel does not give says so in a toast with the CLI's words, and opens nothing", async () => {
    vi.mocked(runTool).mockResolvedValue(
      failed({ stderr: 'Error: Can\'t find the deployment "loja-b-ana.vercel.app"' }),
    );
    const [newest] = await fixButtons();
    await click(newest!);
    const title = await screen.findByText(LOG_UNAVAILABLE);
    const toast = title.closest("[role='alert']") as HTMLElement;
    expect(within(toast).getByText(/Can't find the deployment/)).toBeTruthy();
    expect(written).toEqual([]);
    expect(openClaudeCode).not.toHaveBeenCalled();
  });
});
