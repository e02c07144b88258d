import { afterEach, describe, expect, it } from "vitest";
import { cleanup, render, screen } from "@testing-library/preact";
import { TechnicalDetails } from "./details";

afterEach(cleanup);

describe("TechnicalDetails", () => {
  it("starts collapsed under its title with the text preformatted", () => {
    render(<TechnicalDetails text={"linha 1\n  linha 2"} maxHeight="10rem" />);
    const summary = screen.getByText("Detalhes técnicos (para suporte)");
    const details = summary.closest("details") as HTMLDetailsElement;
    expect(details.open).toBe(false);
    const pre = details.querySelector("pre") as HTMLElement;
    expect(pre.textContent).toBe("linha 1\n  linha 2");
    expect(pre.style.maxHeight).toBe("10rem");
  });
});
