import { afterEach, describe, expect, it } from "vitest";
import { cleanup, render, screen } from "@testing-library/preact";
import { CreationProgress, creationPercentage } from "./CreationProgress";

afterEach(cleanup);

function stepStates(): (string | null)[] {
  return [...document.querySelectorAll("ol > li")].map((li) => li.getAttribute("data-state"));
}

describe("CreationProgress", () => {
  it.each([
    [1, 10],
    [2, 30],
    [3, 50],
    [4, 70],
    [5, 90],
    [6, 100],
  ])("step %i fills the bar to %i%%", (step, percentage) => {
    expect(creationPercentage(step)).toBe(percentage);
    render(<CreationProgress step={step} detail="" />);
    expect(screen.getByRole("progressbar").getAttribute("aria-valuenow")).toBe(String(percentage));
    expect(screen.getByText(`${percentage}%`)).toBeTruthy();
  });

  it.each([
    [1, ["active", "pending", "pending", "pending", "pending"]],
    [3, ["done", "done", "active", "pending", "pending"]],
    [6, ["done", "done", "done", "done", "done"]],
  ])("at step %i marks the steps %j", (step, states) => {
    render(<CreationProgress step={step} detail="agora" />);
    expect(stepStates()).toEqual(states);
  });

  it("shows the detail under the running step only, with the full text as tooltip", () => {
    const detail = 'Vercel: Building: Running "npm run build" with a long line that gets cut';
    render(<CreationProgress step={4} detail={detail} />);
    expect(screen.getByText("Etapa 4/5")).toBeTruthy();
    const line = screen.getByText(detail);
    expect(line.getAttribute("title")).toBe(detail);
    expect(line.closest("li")?.getAttribute("data-state")).toBe("active");
    expect(line.closest("li")?.textContent).toContain("Conectando com a Vercel e gerando link...");
  });

  it("announces a new step, not each new detail line, and names its bar", () => {
    const liveText = () =>
      [...document.querySelectorAll("[aria-live]")].map((region) => region.textContent);
    const { rerender } = render(<CreationProgress step={3} detail="Gravando .env.local" />);
    expect(screen.getByRole("progressbar", { name: "Progresso da criação" })).toBeTruthy();
    expect(liveText()).toEqual(["Etapa 3 de 5: Configurando banco de dados e credenciais..."]);

    rerender(<CreationProgress step={4} detail="Vercel: Building" />);
    rerender(<CreationProgress step={4} detail="Vercel: Uploading [====] 80%" />);
    expect(liveText()).toEqual(["Etapa 4 de 5: Conectando com a Vercel e gerando link..."]);

    rerender(<CreationProgress step={6} detail="Concluído" />);
    expect(liveText()).toEqual([""]);
  });

  it("shows neither the detail nor a running step once finished", () => {
    render(<CreationProgress step={6} detail="Concluído" />);
    expect(screen.getByText("Projeto criado com sucesso!")).toBeTruthy();
    expect(screen.queryByText("Concluído")).toBeNull();
    expect(screen.queryByText(/^Etapa/)).toBeNull();
  });

  it("shows no detail line for an empty detail", () => {
    render(<CreationProgress step={2} detail="" />);
    const active = document.querySelector("li[data-state='active']");
    expect(active?.querySelectorAll("p")).toHaveLength(0);
  });
});
