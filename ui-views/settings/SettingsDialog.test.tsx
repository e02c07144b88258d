import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/preact";
import { useState } from "preact/hooks";
import type { ServerHealth } from "../../ui-core/api";
import { DEFAULT_API_URL, DEFAULT_TEMPLATE_REPO } from "../../ui-core/constants";
import type { AppSettings } from "../../ui-core/store";

vi.mock("../../ui-core/api", () => ({ checkServerHealth: vi.fn() }));

import { checkServerHealth } from "../../ui-core/api";
import { installFakeHost, type FakeHost } from "../../ui-core/testing/fake-host";
import { saveSettings, STORAGE_KEYS } from "../../ui-core/store";
import { doubleClick } from "../ui/testing/pointer";
import { ADDRESS_ERROR, REPOSITORY_ERROR, SettingsDialog } from "./SettingsDialog";

const health = vi.mocked(checkServerHealth);

const STORED: AppSettings = {
  adminToken: "tok_secreto",
  apiUrl: DEFAULT_API_URL,
  templateRepo: DEFAULT_TEMPLATE_REPO,
};

/** A promise the test settles by hand, to look at the dialog while something is in flight. */
function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

function openDialog(
  settings: AppSettings = STORED,
  onSave: (s: AppSettings) => Promise<void> = vi.fn(async () => {}),
) {
  const onClose = vi.fn();
  render(<SettingsDialog open onClose={onClose} settings={settings} onSave={onSave} />);
  return { onClose, onSave };
}

const input = (id: string) => document.getElementById(id) as HTMLInputElement;
const type = (id: string, text: string) => fireEvent.input(input(id), { target: { value: text } });
const button = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;
const form = () => document.getElementById("settings-form") as HTMLFormElement;
const messageOf = (id: string) => document.getElementById(`${id}-message`)?.textContent ?? null;

/** Lets every pending promise continuation run. */
const settled = () => new Promise((resolve) => setTimeout(resolve, 0));

async function runTest(answer: ServerHealth) {
  health.mockResolvedValueOnce(answer);
  await act(async () => {
    fireEvent.click(button("Testar conexão"));
  });
}

afterEach(cleanup);
beforeEach(() => health.mockReset());

describe("SettingsDialog", () => {
  it("shows nothing while closed", () => {
    render(<SettingsDialog open={false} onClose={() => {}} settings={STORED} onSave={vi.fn()} />);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("opens on the current settings with the key masked and the field hints", () => {
    openDialog();
    expect(screen.getByRole("dialog", { name: "Configurações" })).toBeTruthy();
    expect(
      screen.getByText("Normalmente não é preciso mexer aqui. O app já vem configurado."),
    ).toBeTruthy();
    expect(input("api-url").value).toBe(DEFAULT_API_URL);
    expect(input("api-url").type).toBe("url");
    expect(input("api-url").placeholder).toBe(DEFAULT_API_URL);
    expect(input("admin-token").value).toBe("tok_secreto");
    expect(input("admin-token").type).toBe("password");
    expect(input("admin-token").placeholder).toBe("Cole aqui o token de administrador");
    expect(input("template-repo").value).toBe(DEFAULT_TEMPLATE_REPO);
    expect(input("template-repo").placeholder).toBe(DEFAULT_TEMPLATE_REPO);
    expect(messageOf("api-url")).toBe("Padrão do Velarto.");
    expect(messageOf("admin-token")).toBe("Armazenado apenas neste computador.");
    expect(messageOf("template-repo")).toBe("Base usada para cada novo aplicativo.");
    expect(screen.queryByText("Restaurar padrão")).toBeNull();
    expect(screen.getByText("Faz GET em /up")).toBeTruthy();
    expect(button("Salvar").disabled).toBe(false);
    expect(button("Salvar").getAttribute("form")).toBe("settings-form");
    expect(button("Testar conexão").disabled).toBe(false);
    // The first field takes the focus.
    expect(document.activeElement).toBe(input("api-url"));
  });

  it("shows and hides the key with the eye button", () => {
    openDialog();
    fireEvent.click(button("Mostrar token"));
    expect(input("admin-token").type).toBe("text");
    fireEvent.click(button("Ocultar token"));
    expect(input("admin-token").type).toBe("password");
    expect(button("Mostrar token")).toBeTruthy();
  });

  it("shows the key on a double click of the eye button rather than showing and hiding it", () => {
    openDialog();
    doubleClick(button("Mostrar token"));
    expect(input("admin-token").type).toBe("text");
  });

  it("saves once on a double click of Salvar", async () => {
    const { onSave } = openDialog();
    await act(async () => doubleClick(button("Salvar")));
    expect(onSave).toHaveBeenCalledTimes(1);
  });

  describe("address rule", () => {
    it.each([
      // text, line under the field, can save and test
      ["", "Restaurar padrão", false],
      ["    ", "Restaurar padrão", false],
      ["ftp://api.velarto.app", ADDRESS_ERROR, false],
      ["file:///tmp", ADDRESS_ERROR, false],
      ["api.velarto.app", ADDRESS_ERROR, false],
      ["não é endereço", ADDRESS_ERROR, false],
      ["http://127.0.0.1:3000", "Restaurar padrão", true],
      ["https://outro.velarto.app/api/v1/", "Restaurar padrão", true],
      [`${DEFAULT_API_URL}/`, "Restaurar padrão", true],
      [`  ${DEFAULT_API_URL}  `, "Padrão do Velarto.", true],
    ])("%j shows %j", (text, line, valid) => {
      openDialog();
      type("api-url", text);
      expect(messageOf("api-url")).toBe(line);
      expect(input("api-url").getAttribute("aria-invalid")).toBe(String(line === ADDRESS_ERROR));
      expect(button("Salvar").disabled).toBe(!valid);
      expect(button("Testar conexão").disabled).toBe(!valid);
    });
  });

  describe("repository rule", () => {
    it.each([
      ["dono/repo/extra", REPOSITORY_ERROR, false],
      ["dono /repo", REPOSITORY_ERROR, false],
      ["dono/re po", REPOSITORY_ERROR, false],
      ["do.no/repo", REPOSITORY_ERROR, false],
      ["dono_x/repo", REPOSITORY_ERROR, false],
      ["dono/repo!", REPOSITORY_ERROR, false],
      ["dono", REPOSITORY_ERROR, false],
      ["/repo", REPOSITORY_ERROR, false],
      ["Dono-1/meu.repo_2-x", "Restaurar padrão", true],
      ["  dono/repo  ", "Restaurar padrão", true],
      ["", "Restaurar padrão", true],
      [` ${DEFAULT_TEMPLATE_REPO} `, "Base usada para cada novo aplicativo.", true],
    ])("%j shows %j", (text, line, valid) => {
      openDialog();
      type("template-repo", text);
      expect(messageOf("template-repo")).toBe(line);
      expect(input("template-repo").getAttribute("aria-invalid")).toBe(
        String(line === REPOSITORY_ERROR),
      );
      expect(button("Salvar").disabled).toBe(!valid);
      expect(button("Testar conexão").disabled).toBe(!valid);
    });
  });

  it("tests the address in the field, unsaved, with the default time-out and no key", async () => {
    openDialog();
    type("api-url", "http://127.0.0.1:9/api/");
    const answer = deferred<ServerHealth>();
    health.mockReturnValueOnce(answer.promise);
    fireEvent.click(button("Testar conexão"));

    expect(health).toHaveBeenCalledWith("http://127.0.0.1:9/api/");
    expect(health.mock.calls[0]).toHaveLength(1);
    // While it runs: the button is disabled and no result text stands.
    expect(button("Testar conexão").disabled).toBe(true);
    for (const text of ["Faz GET em /up", "API respondendo", "Sem resposta de /up"])
      expect(screen.queryByText(text)).toBeNull();

    answer.resolve("online");
    expect(await screen.findByText("API respondendo")).toBeTruthy();
    expect(button("Testar conexão").disabled).toBe(false);

    await runTest("offline");
    expect(screen.getByText("Sem resposta de /up")).toBeTruthy();
    expect(screen.queryByText("API respondendo")).toBeNull();

    await runTest("unreachable");
    expect(
      screen.getByText("Sem resposta de /up. Verifique sua internet e o endereço."),
    ).toBeTruthy();
  });

  it.each([
    {
      what: "typing in the address",
      kept: false,
      edit: () => type("api-url", "https://x.velarto.app"),
    },
    {
      what: "restoring the default address",
      kept: false,
      edit: () => fireEvent.click(button("Restaurar padrão")),
    },
    { what: "typing in the key", kept: true, edit: () => type("admin-token", "outra-chave") },
    {
      what: "typing in the repository",
      kept: true,
      edit: () => type("template-repo", "dono/outro"),
    },
    {
      what: "restoring the default repository",
      kept: true,
      edit: () => {
        type("template-repo", "dono/outro");
        fireEvent.click(screen.getAllByRole("button", { name: "Restaurar padrão" })[1]);
      },
    },
  ])("$what: test result kept is $kept", async ({ edit, kept }) => {
    openDialog({ ...STORED, apiUrl: "https://beta.velarto.app" });
    await runTest("online");
    expect(screen.getByText("API respondendo")).toBeTruthy();
    edit();
    expect(screen.queryByText("API respondendo") !== null).toBe(kept);
    expect(screen.queryByText("Faz GET em /up") !== null).toBe(!kept);
  });

  it("restores the default address and repository", () => {
    openDialog({ adminToken: "", apiUrl: "https://beta.velarto.app", templateRepo: "dono/outro" });
    const [address, repository] = screen.getAllByRole("button", { name: "Restaurar padrão" });
    fireEvent.click(address);
    expect(input("api-url").value).toBe(DEFAULT_API_URL);
    expect(messageOf("api-url")).toBe("Padrão do Velarto.");
    fireEvent.click(repository);
    expect(input("template-repo").value).toBe(DEFAULT_TEMPLATE_REPO);
    expect(messageOf("template-repo")).toBe("Base usada para cada novo aplicativo.");
  });

  it("drops the answer of a test whose address was edited meanwhile", async () => {
    openDialog();
    const stale = deferred<ServerHealth>();
    health.mockReturnValueOnce(stale.promise);
    fireEvent.click(button("Testar conexão"));
    type("api-url", "http://127.0.0.1:1");
    expect(button("Testar conexão").disabled).toBe(false);
    await act(async () => {
      stale.resolve("online");
      await settled();
    });
    expect(screen.queryByText("API respondendo")).toBeNull();
    expect(screen.getByText("Faz GET em /up")).toBeTruthy();
  });

  it("saves the fields exactly as typed, then closes", async () => {
    const pending = deferred<void>();
    const onSave = vi.fn(() => pending.promise);
    const { onClose } = openDialog(STORED, onSave);
    type("api-url", "http://127.0.0.1:3000/api/v1/");
    type("admin-token", "  nova-chave ");
    type("template-repo", "dono/outro ");
    fireEvent.click(button("Salvar"));
    fireEvent.submit(form());

    expect(onSave).toHaveBeenCalledTimes(1);
    expect(onSave).toHaveBeenCalledWith({
      apiUrl: "http://127.0.0.1:3000/api/v1/",
      adminToken: "  nova-chave ",
      templateRepo: "dono/outro ",
    });
    // Not closed before the settings are stored, and no second save meanwhile.
    expect(onClose).not.toHaveBeenCalled();
    expect(button("Salvar").disabled).toBe(true);
    await act(async () => pending.resolve());
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["the address is blank", "api-url", "   "],
    ["the address is invalid", "api-url", "ftp://x"],
    ["the repository is invalid", "template-repo", "a/b/c"],
  ])("Enter does nothing while %s", (_what, id, text) => {
    const { onSave, onClose } = openDialog();
    type(id, text);
    fireEvent.keyDown(input("template-repo"), { key: "Enter" });
    fireEvent.submit(form());
    expect(onSave).not.toHaveBeenCalled();
    expect(onClose).not.toHaveBeenCalled();
    expect(screen.getByRole("dialog")).toBeTruthy();
  });

  it("keeps the dialog and the edits when saving fails", async () => {
    const onSave = vi.fn(async () => {
      throw new Error(
        "Não consegui guardar a chave de acesso no cofre de senhas do sistema: negado",
      );
    });
    const { onClose } = openDialog(STORED, onSave);
    type("admin-token", "nova-chave");
    await act(async () => {
      fireEvent.submit(form());
    });
    expect(onClose).not.toHaveBeenCalled();
    expect(
      screen.getByText(
        "Não consegui guardar a chave de acesso no cofre de senhas do sistema: negado",
      ),
    ).toBeTruthy();
    expect(input("admin-token").value).toBe("nova-chave");
    expect(button("Salvar").disabled).toBe(false);
  });

  describe("with the real store", () => {
    let host: FakeHost;
    let secret: string | null;

    beforeEach(() => {
      localStorage.clear();
      secret = "tok_antigo";
      host = installFakeHost();
      host.handle("credential.write", (args) => {
        secret = String(args.secret);
        return null;
      });
      host.handle("credential.delete", () => {
        secret = null;
        return null;
      });
      host.handle("credential.read", () => secret);
    });
    afterEach(() => host.uninstall());

    it("saves the default address with a slash, an empty repository and an empty key as the defaults", async () => {
      const onSave = vi.fn(async (s: AppSettings) => {
        await saveSettings(s);
      });
      openDialog(STORED, onSave);
      type("api-url", `${DEFAULT_API_URL}/`);
      type("template-repo", "");
      type("admin-token", "");
      expect(screen.queryByText(REPOSITORY_ERROR)).toBeNull();
      await act(async () => {
        fireEvent.click(button("Salvar"));
      });
      expect(JSON.parse(localStorage.getItem(STORAGE_KEYS.settings) ?? "null")).toEqual({
        apiUrl: DEFAULT_API_URL,
        templateRepo: DEFAULT_TEMPLATE_REPO,
      });
      expect(secret).toBeNull();
    });
  });

  it("drops every edit on Escape and opens again on the stored settings with the key masked", () => {
    const onSave = vi.fn(async () => {});
    function Page() {
      const [open, setOpen] = useState(true);
      return (
        <>
          <button type="button" onClick={() => setOpen(true)}>
            Engrenagem
          </button>
          <SettingsDialog
            open={open}
            onClose={() => setOpen(false)}
            settings={STORED}
            onSave={onSave}
          />
        </>
      );
    }
    render(<Page />);
    type("api-url", "https://outro.velarto.app");
    type("admin-token", "outra");
    type("template-repo", "dono/outro");
    fireEvent.click(button("Mostrar token"));
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();

    fireEvent.click(button("Engrenagem"));
    expect(input("api-url").value).toBe(STORED.apiUrl);
    expect(input("admin-token").value).toBe(STORED.adminToken);
    expect(input("admin-token").type).toBe("password");
    expect(input("template-repo").value).toBe(STORED.templateRepo);
    expect(screen.getByText("Faz GET em /up")).toBeTruthy();
    expect(onSave).not.toHaveBeenCalled();
  });
});
