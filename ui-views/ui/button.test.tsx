import { afterEach, describe, expect, it } from "vitest";
import { cleanup, render, screen } from "@testing-library/preact";
import { Button } from "./button";

afterEach(cleanup);

describe("Button", () => {
  it.each([
    [{}, "button", ["bg-zinc-900", "h-10"]],
    [{ variant: "primary" as const, size: "sm" as const }, "button", ["bg-zinc-50", "h-8"]],
    [{ variant: "ghost" as const, type: "submit" as const }, "submit", ["text-zinc-400", "h-10"]],
  ])("with %o is of type %s and has its look", (props, type, classes) => {
    render(<Button {...props}>Ação</Button>);
    const button = screen.getByRole("button", { name: "Ação" });
    expect(button.getAttribute("type")).toBe(type);
    for (const name of classes) expect(button.classList.contains(name)).toBe(true);
  });

  it("does not submit its form unless declared a submit button", () => {
    let submitted = 0;
    render(
      <form
        onSubmit={(event) => {
          event.preventDefault();
          submitted++;
        }}
      >
        <Button>Outro</Button>
      </form>,
    );
    screen.getByRole("button", { name: "Outro" }).click();
    expect(submitted).toBe(0);
  });

  it("puts the caller's classes last and passes other attributes on", () => {
    render(
      <Button class="w-full" disabled title="dica">
        Largo
      </Button>,
    );
    const button = screen.getByRole("button", { name: "Largo" }) as HTMLButtonElement;
    expect(button.className.endsWith("w-full")).toBe(true);
    expect(button.disabled).toBe(true);
    expect(button.title).toBe("dica");
  });
});
