import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/preact";

vi.mock("../../ui-core/runner", () => ({ openClaudeCode: vi.fn(), runTool: vi.fn() }));

import {
  CLAUDE_NOT_OPENED,
  FIX_BUILD_LABEL,
  FIX_BUILD_PREPARING,
  FIX_BUILD_PROMPT,
} from "../../ui-core/build-fix";
import { CreationError } from "../../ui-core/creation-error";
import { openClaudeCode, runTool } from "../../ui-core/runner";
import type { SetupController } from "../../ui-core/setup/controller";
import { settle } from "../../ui-core/setup/testing/scripted-tools";
import { installRecordingFileHost, type FakeHost } from "../../ui-core/testing/fake-host";
import { ToastProvider } from "../ui/toast";
import { CreationErrorPanel } from "./CreationErrorPanel";
import { useRemedy } from "./remedy";

const FOLDER = "/home/ana/Documents/VelartoProjects/loja";
// A failed publication's panel: the build's last lines are its details.
const BUILD_FAILED = new CreationError(4, "O aplicativo não conseguiu ser montado na Vercel.", {
  action: { kind: "fix-build" },
  details: 'Failed to compile.\nError: Command "npm run build" exited with 1',
});

function Panel() {
  const { onRemedy, preparing } = useRemedy({
    setup: { busy: false } as SetupController,
    openSettings: () => {},
    folder: async () => FOLDER,
    failure: BUILD_FAILED,
  });
  return (
    <CreationErrorPanel
      error={BUILD_FAILED}
      busy={false}
      preparing={preparing}
      onRemedy={onRemedy}
    />
  );
}

let host: FakeHost;
let written: string[];

beforeEach(() => {
  vi.mocked(openClaudeCode).mockReset();
  ({ host, written } = installRecordingFileHost());
});

afterEach(() => {
  cleanup();
  host.uninstall();
});

function renderPanel(): HTMLButtonElement {
  render(
    <ToastProvider>
      <Panel />
    </ToastProvider>,
  );
  return screen.getByRole("button", { name: FIX_BUILD_LABEL }) as HTMLButtonElement;
}

describe("the failure panel's fix button", () => {
  it("waits while the request is prepared, and a second click opens no second console", async () => {
    let opened!: () => void;
    vi.mocked(openClaudeCode).mockReturnValue(new Promise<void>((resolve) => (opened = resolve)));
    const fix = renderPanel();
    await act(async () => {
      fireEvent.click(fix);
      await settle();
    });
    expect(fix.disabled).toBe(true);
    expect(fix.getAttribute("aria-busy")).toBe("true");
    expect(fix.textContent).toBe(FIX_BUILD_PREPARING);
    await act(async () => {
      fireEvent.click(fix);
      await settle();
    });
    expect(openClaudeCode).toHaveBeenCalledExactlyOnceWith(FOLDER, FIX_BUILD_PROMPT);
    // The lines at hand go to the file: nothing asked of Vercel.
    expect(written).toHaveLength(1);
    expect(written[0]).toContain('Error: Command "npm run build" exited with 1');
    expect(runTool).not.toHaveBeenCalled();

    await act(async () => {
      opened();
      await settle();
    });
    expect(fix.disabled).toBe(false);
    expect(fix.textContent).toBe(FIX_BUILD_LABEL);
  });

  it("a console that cannot open says so in a toast with the details", async () => {
    vi.mocked(openClaudeCode).mockRejectedValue(new Error("Pasta não permitida para o console"));
    const fix = renderPanel();
    await act(async () => {
      fireEvent.click(fix);
      await settle();
    });
    const toast = await screen.findByText(CLAUDE_NOT_OPENED);
    expect(toast.parentElement?.textContent).toContain("Pasta não permitida para o console");
    expect(fix.disabled).toBe(false);
  });
});
