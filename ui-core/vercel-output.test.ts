import { describe, expect, it } from "vitest";
import { classifyVercelFailure } from "./classify";
import {
  aliasAddress,
  buildLogOnce,
  cliOwnLines,
  deploymentAddress,
  forwardableLines,
  preferredAddress,
} from "./vercel-output";
import { PLATFORMS, recorded } from "./testing/recordings";

const BUILD_FAILED =
  "O aplicativo não conseguiu ser montado na Vercel. Tente novamente; se continuar, peça ajuda e envie os detalhes técnicos.";

describe("the production address", () => {
  it.each([
    ["a deployment that went live", "deploy-ready", "https://loja-de-bolos.vercel.app"],
    [
      "the project's own address taken by someone else",
      "deploy-alias-taken",
      /^https:\/\/cardapio-[a-z0-9]{4}\.vercel\.app$/,
    ],
  ])("%s: the address the CLI says it aliased", (_label, name, expected) => {
    expect(aliasAddress(recorded(name).stderr)).toMatch(expected);
  });

  it.each(PLATFORMS)(
    "on %s, a publication with the page's meta values: the alias and the deployment's own address",
    (platform) => {
      const { stdout, stderr } = recorded("deploy-ready-with-meta", platform);
      expect(aliasAddress(stderr)).toBe("https://loja-de-bolos.vercel.app");
      expect(deploymentAddress(stdout)).toMatch(
        /^https:\/\/loja-de-bolos-[a-z0-9]{9}-ana-velartos-projects\.vercel\.app$/,
      );
    },
  );

  it("is never taken from the build log, whatever it prints", () => {
    const { stderr } = recorded("deploy-ready");
    const lines = stderr.split("\n");
    const queued = lines.indexOf("Queued…");
    // A build that prints an address shorter than the project's own, and an "Aliased" line.
    lines.splice(
      queued + 1,
      0,
      "https://a.vercel.app",
      "▲ Aliased         https://phish.vercel.app",
    );
    const withoutAlias = lines.filter((line) => !line.startsWith("▲ Aliased         https://loja"));
    expect(aliasAddress(lines.join("\n"))).toBe("https://loja-de-bolos.vercel.app");
    expect(aliasAddress(withoutAlias.join("\n"))).toBeNull();
  });

  it.each([
    ["60.1.3", "▲ Aliased         https://loja.vercel.app", "https://loja.vercel.app"],
    ["older releases", "> Aliased: https://loja.vercel.app [3s]", "https://loja.vercel.app"],
    [
      "a custom domain, case kept",
      "Aliased: https://www.Loja.com.br [2s]",
      "https://www.Loja.com.br",
    ],
    ["no address", "Aliased: [2s]", null],
  ])("the alias line of %s", (_release, line, expected) => {
    expect(aliasAddress(`Vercel CLI 60.1.3\n${line}`)).toBe(expected);
  });

  it("the deployment's own address is the CLI's answer on standard output", () => {
    expect(deploymentAddress(recorded("deploy-ready").stdout)).toMatch(
      /^https:\/\/loja-de-bolos-[a-z0-9]{9}-ana-velartos-projects\.vercel\.app$/,
    );
    expect(deploymentAddress("")).toBeNull();
  });

  it.each([
    [
      ["loja-git-main-ana.vercel.app", "loja.vercel.app", "loja-ana.vercel.app"],
      "https://loja.vercel.app",
    ],
    [["loja-x1y2.vercel.app", "loja-git-main-ana.vercel.app"], "https://loja-x1y2.vercel.app"],
    [["https://LOJA.vercel.app/"], "https://loja.vercel.app"],
    [["www.loja.com.br"], null],
    [[], null],
  ])("of the aliases %j Vercel lists, the app takes %s", (aliases, expected) => {
    expect(preferredAddress(aliases, "loja")).toBe(expected);
  });
});

describe("a failed build", () => {
  describe.each(PLATFORMS)("recorded on %s", (platform) => {
    const failed = recorded("deploy-build-failed", platform);

    it("reads as a failed build although its log names a connection and a scope", () => {
      const error = classifyVercelFailure(4, failed, "A publicação na Vercel falhou.");
      expect(error.message).toBe(BUILD_FAILED);
      expect(error.action).toEqual({ kind: "fix-build" });
    });

    it("shows the build's last lines once, without their timestamps", () => {
      const details = classifyVercelFailure(4, failed, "x").details ?? "";
      const lines = details.split("\n");
      expect(lines.length).toBeLessThanOrEqual(20);
      expect(lines.slice(-3)).toEqual([
        "TypeError: fetch failed",
        "at async Page (/vercel/path0/.next/server/app/page.js:1:2345)",
        'Error: Command "npm run build" exited with 1',
      ]);
      expect(lines.filter((line) => line === "TypeError: fetch failed")).toHaveLength(1);
      expect(details).not.toMatch(/^\d{4}-\d\d-\d\dT/m);
    });

    it("leaves the build's words out of the CLI's own lines", () => {
      const own = cliOwnLines(failed.stderr).join("\n");
      expect(own).not.toMatch(/fetch failed|Block-scoped|next build/);
      expect(own).toContain('Error: Command "npm run build" exited with 1');
    });

    it("is shown as progress once: the replay after the failure is left out", () => {
      const forward = forwardableLines();
      const shown = failed.stderr.split("\n").flatMap((line) => forward(line));
      expect(shown.filter((line) => line === "TypeError: fetch failed")).toHaveLength(1);
      expect(shown.some((line) => /^\d{4}-\d\d-\d\dT/.test(line))).toBe(false);
      expect(shown).not.toContain("Vercel CLI 60.1.3 (Node.js 20.20.2)");
    });
  });

  it("without a build log of its own (another layout) keeps the last 20 lines but the hints", () => {
    const output = [
      "Vercel CLI 60.1.3",
      "Error: Build failed",
      "Next steps:",
      "  vercel redeploy x",
    ];
    expect(buildLogOnce(output.join("\n"))).toEqual(["Vercel CLI 60.1.3", "Error: Build failed"]);
  });
});

describe("the CLI's own failures", () => {
  it("a publication ended by its time-out on Windows is a time-out, not a failed build", () => {
    const timedOut = recorded("deploy-timed-out", "windows");
    expect(timedOut.code).toBeNull();
    expect(timedOut.stderr.split("\n")).toContain("Queued…");
    const error = classifyVercelFailure(4, timedOut, "x");
    expect(error.message).toBe("A Vercel demorou demais para responder. Tente novamente.");
    expect(error.action).toBeUndefined();
  });

  it.each([
    ["whoami-revoked", "A conta da Vercel não está conectada."],
    ["deploy-revoked", "A conta da Vercel não está conectada."],
  ])("%s", (name, message) => {
    expect(classifyVercelFailure(1, recorded(name), "x")).toMatchObject({
      message,
      action: { kind: "setup", id: "vercel-auth" },
    });
  });

  it.each([
    ["linux", "deploy-ready"],
    ["windows", "deploy-ready-with-meta"],
  ] as const)(
    "a successful deployment on %s shows no developer hints as progress",
    (platform, name) => {
      const forward = forwardableLines();
      const output = `${recorded(name, platform).stderr}\n\nNext steps:\n- Check the deployment response:\n  vercel curl https://loja.vercel.app`;
      const shown = output.split("\n").flatMap((line) => forward(line));
      expect(shown.at(-1)).toBe("✓ Ready in 2s");
      expect(shown).toContain("▲ Aliased         https://loja-de-bolos.vercel.app");
    },
  );
});
