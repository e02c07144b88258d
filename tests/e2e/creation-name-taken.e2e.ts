// Creating an app whose name the user's accounts already hold, with the real gh, Vercel CLI
// 60.1.3 and git against the simulated GitHub and Vercel: creation stops before making
// anything and leaves the other site as it was; a creation's own project is taken up again.
import { existsSync } from "node:fs";
import path from "node:path";
import { describe, expect, it } from "vitest";
import { waitFor } from "./harness/app";
import type { RecordedRequest } from "./harness/fake-server";
import { repoRoot } from "./harness/paths";
import * as wd from "./harness/webdriver";
import { clickWhenEnabled, waitForText } from "./fixtures/ready-world";
import {
  realCliTests,
  startCreation,
  startWithRealTools,
  waitForDialogsToClose,
} from "./fixtures/real-cli-app";

const t = realCliTests("creation-name-taken");

function registrations(): RecordedRequest[] {
  return t.server.requests.filter((r) => r.method === "POST" && r.path === "/api/admin/projects");
}

/** The name field: its text, whether it has focus and can be typed into, and its message. */
async function nameField(): Promise<{
  value: string;
  focused: boolean;
  editable: boolean;
  message: string;
}> {
  return wd.execute(
    t.app!.session,
    `const input = document.querySelector("input[placeholder='vistoria-imoveis']");
     const message = document.getElementById(input.getAttribute('aria-describedby'));
     return {
       value: input.value,
       focused: document.activeElement === input,
       editable: !input.disabled && !input.readOnly,
       message: message ? message.textContent : '',
     };`,
  );
}

/** What of a Vercel project another site relies on: deployments, alias, Git and variables. */
function siteOf(name: string) {
  const vercel = t.services.vercel;
  const project = vercel.project(name)!;
  return {
    id: project.id,
    deployments: vercel.deploymentsOf(name).map((d) => `${d.id} ${d.target} ${d.state}`),
    served: vercel.servedBy(`${name}.vercel.app`)?.id,
    git: project.git?.repository,
    env: project.env.map((v) => `${v.key}=${v.value} ${v.target.join(",")}`),
  };
}

describe("creating an app whose name is taken", () => {
  it("stops before making anything when a Vercel project serves another site under the name", async () => {
    const vercel = t.services.vercel;
    await t.services.github.seedRepository("loja-antiga", {
      folder: path.join(repoRoot, "tests/e2e/fixtures/template"),
    });
    await vercel.seedProject("minha-loja", {
      repository: `${t.services.github.login}/loja-antiga`,
      env: { NEXT_PUBLIC_API_URL: "https://loja-antiga.example.com/api" },
      sha: "4b825dc642cb6eb9a060e54bf8d69288fbee4904",
    });
    const before = siteOf("minha-loja");
    expect(before.served).toBeDefined();
    expect(before.deployments).toHaveLength(1);

    t.app = (await startWithRealTools(t.services, t.server)).app;
    const world = t.app.world;
    await startCreation(t.app!, "minha-loja");

    const sentence =
      "O nome “minha-loja” já é usado por um projeto da sua conta da Vercel. Escolha outro nome.";
    await waitForText(t.app!, sentence, 60_000);
    await waitFor("the name field to take another name", async () => {
      const field = await nameField();
      return field.focused ? field : undefined;
    });
    expect(await nameField()).toEqual({
      value: "minha-loja",
      focused: true,
      editable: true,
      message: sentence,
    });

    await vercel.settled();
    expect(siteOf("minha-loja")).toEqual(before);
    expect(vercel.projects.map((p) => p.name)).toEqual(["minha-loja"]);
    expect(t.services.github.hasRepository(`${t.services.github.login}/minha-loja`)).toBe(false);
    expect(registrations()).toEqual([]);
    expect(existsSync(path.join(world.projects, "minha-loja"))).toBe(false);

    // Typing goes straight over the taken name, and the new name is created.
    await wd.sendKeys(t.app!.session, "minha-loja-nova");
    expect((await nameField()).value).toBe("minha-loja-nova");
    await clickWhenEnabled(t.app!, "Criar e Publicar");
    await waitForDialogsToClose(t.app!);
    expect(vercel.project("minha-loja-nova")?.git ?? null).toBeNull();
    expect(siteOf("minha-loja")).toEqual(before);
  });

  it("stops before the registration when the name is a repository of the GitHub account", async () => {
    await t.services.github.seedRepository("loja-da-ana");
    t.app = (await startWithRealTools(t.services, t.server)).app;
    const world = t.app.world;
    await startCreation(t.app!, "loja-da-ana");

    await waitForText(
      t.app!,
      "O nome “loja-da-ana” já é usado por um repositório da sua conta do GitHub. Escolha outro nome.",
      60_000,
    );
    expect((await nameField()).value).toBe("loja-da-ana");
    expect(registrations()).toEqual([]);
    expect(t.services.vercel.projects).toEqual([]);
    expect(existsSync(path.join(world.projects, "loja-da-ana"))).toBe(false);
  });

  it("a creation stopped after it made its Vercel project takes that project up again", async () => {
    const vercel = t.services.vercel;
    vercel.failNextBuild(["Type error: Cannot find name 'vistorias'."], "doce-lar");
    t.app = (await startWithRealTools(t.services, t.server)).app;
    await startCreation(t.app!, "doce-lar");
    await waitForText(
      t.app!,
      "Não deu certo na etapa 4 de 5 (conectando com a vercel e gerando link).",
      90_000,
    );
    const made = vercel.project("doce-lar")!.id;

    await clickWhenEnabled(t.app!, "Tentar novamente");
    await waitForDialogsToClose(t.app!);
    expect(vercel.projects.map((p) => p.id)).toEqual([made]);
    expect(vercel.deploymentsOf("doce-lar").map((d) => d.state)).toEqual(["ERROR", "READY"]);
    expect(registrations()).toHaveLength(1);
  });
});
