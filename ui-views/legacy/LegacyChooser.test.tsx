import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/preact";
import { useState } from "preact/hooks";

vi.mock("../../ui-core/legacy", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../../ui-core/legacy")>()),
  pickLegacyFolder: vi.fn(),
  pickLegacyFiles: vi.fn(),
}));

import { pickLegacyFiles, pickLegacyFolder } from "../../ui-core/legacy";
import { LegacyChooser } from "./LegacyChooser";

const folderPicker = vi.mocked(pickLegacyFolder);
const filesPicker = vi.mocked(pickLegacyFiles);

let current: string[] = [];

function Bound({ initial = [], disabled = false }: { initial?: string[]; disabled?: boolean }) {
  const [selection, setSelection] = useState<string[]>(initial);
  current = selection;
  return <LegacyChooser selection={selection} onChange={setSelection} disabled={disabled} />;
}

function button(name: string): HTMLButtonElement {
  return screen.getByRole("button", { name }) as HTMLButtonElement;
}

async function press(name: string) {
  fireEvent.click(button(name));
  await act(async () => {
    for (let i = 0; i < 3; i++) await Promise.resolve();
  });
}

beforeEach(() => {
  folderPicker.mockReset();
  filesPicker.mockReset();
  current = [];
});
afterEach(cleanup);

describe("LegacyChooser", () => {
  it.each([
    {
      case: "the same folder again in other letters",
      picks: [
        ["Selecionar pasta", ["/home/u/App Antigo"]],
        ["Selecionar pasta", ["/home/u/app antigo"]],
      ],
      expected: ["/home/u/App Antigo"],
    },
    {
      case: "two files with one name from different folders",
      picks: [["Selecionar arquivos", ["/a/index.html", "/b/index.html"]]],
      expected: ["/a/index.html", "/b/index.html"],
    },
    {
      case: "files after a folder, one already chosen",
      picks: [
        ["Selecionar pasta", ["/velho"]],
        ["Selecionar arquivos", ["/VELHO", "/c/estilo.css"]],
      ],
      expected: ["/velho", "/c/estilo.css"],
    },
  ] as const)("keeps $expected after $case", async ({ picks, expected }) => {
    render(<Bound />);
    for (const [label, paths] of picks) {
      (label === "Selecionar pasta" ? folderPicker : filesPicker).mockResolvedValueOnce([...paths]);
      await press(label);
    }
    expect(current).toEqual(expected);
    const rows = screen.getAllByRole("listitem");
    expect(rows.map((row) => row.querySelector("[title]")?.getAttribute("title"))).toEqual(
      expected,
    );
  });

  it.each([
    [new Error("portal indisponível"), "portal indisponível"],
    ["texto solto", "texto solto"],
    [{ code: 7 }, '{"code":7}'],
  ])(
    "reports a picker failure %o inside the chooser and keeps the selection",
    async (failure, shown) => {
      folderPicker.mockRejectedValueOnce(failure);
      render(<Bound initial={["/velho"]} />);
      await press("Selecionar pasta");
      expect(screen.getByText(`Não consegui abrir a janela de seleção: ${shown}`)).toBeTruthy();
      expect(current).toEqual(["/velho"]);
    },
  );

  it("clears an earlier pick error when a picker is cancelled, leaving the selection", async () => {
    folderPicker.mockRejectedValueOnce(new Error("falhou"));
    filesPicker.mockResolvedValueOnce(null);
    render(<Bound initial={["/velho"]} />);
    await press("Selecionar pasta");
    expect(screen.getByText(/Não consegui abrir a janela de seleção/)).toBeTruthy();
    await press("Selecionar arquivos");
    expect(screen.queryByText(/Não consegui abrir a janela de seleção/)).toBeNull();
    expect(current).toEqual(["/velho"]);
  });

  it("shows Limpar and the list only while something is chosen", () => {
    render(<Bound initial={["/a/index.html", "C:\\Apps\\velho\\"]} />);
    expect(screen.getAllByRole("listitem")).toHaveLength(2);

    fireEvent.click(button("Remover index.html"));
    expect(current).toEqual(["C:\\Apps\\velho\\"]);
    fireEvent.click(button("Remover velho"));
    expect(current).toEqual([]);
    expect(screen.queryByRole("list")).toBeNull();
    expect(screen.queryByRole("button", { name: "Limpar" })).toBeNull();
  });

  it("empties the selection with Limpar", () => {
    render(<Bound initial={["/a", "/b"]} />);
    fireEvent.click(button("Limpar"));
    expect(current).toEqual([]);
    expect(screen.queryByRole("list")).toBeNull();
  });

  it("disables every button, the remove buttons included, when disabled", () => {
    render(<Bound initial={["/a/index.html"]} disabled />);
    const buttons = screen.getAllByRole("button") as HTMLButtonElement[];
    expect(buttons.map((b) => b.textContent || b.getAttribute("aria-label"))).toEqual([
      "Selecionar pasta",
      "Selecionar arquivos",
      "Limpar",
      "Remover index.html",
    ]);
    expect(buttons.every((b) => b.disabled)).toBe(true);
  });
});
