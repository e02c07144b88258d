import { afterEach, describe, expect, it } from "vitest";
import { cleanup, render, screen } from "@testing-library/preact";
import { Field, fieldMessageId } from "./field";

afterEach(cleanup);

describe("Field", () => {
  it.each([
    [{ hint: "Dica", error: "Erro" }, "Erro", "text-red-300"],
    [{ hint: "Dica" }, "Dica", "text-zinc-500"],
    [{ hint: "Dica", error: "" }, "Dica", "text-zinc-500"],
    [{}, null, null],
  ])("with %o shows %s under the control", (messages, shown, tint) => {
    render(
      <Field label="Nome" htmlFor="nome" {...messages}>
        <input id="nome" />
      </Field>,
    );
    expect(screen.getByLabelText("Nome").id).toBe("nome");
    const line = document.getElementById(fieldMessageId("nome"));
    expect(line?.textContent ?? null).toBe(shown);
    if (tint) expect(line?.classList.contains(tint)).toBe(true);
  });
});
