import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { knownSystemFacts, setSystemFacts, systemFacts } from "./system";
import { installFakeHost, type FakeHost } from "./testing/fake-host";

let host: FakeHost;
beforeEach(() => {
  setSystemFacts(null);
  host = installFakeHost();
});
afterEach(() => {
  host.uninstall();
  setSystemFacts(null);
});

describe("systemFacts", () => {
  it.each<[string, unknown, unknown]>([
    ["Windows", { os: "windows", distribution: null }, { os: "windows", distribution: null }],
    ["Debian", { os: "linux", distribution: "debian" }, { os: "linux", distribution: "debian" }],
    ["Fedora", { os: "linux", distribution: "fedora" }, { os: "linux", distribution: "fedora" }],
    [
      "an unknown family",
      { os: "linux", distribution: "gentoo" },
      { os: "linux", distribution: "other" },
    ],
    ["an unknown system", { os: "haiku" }, { os: "windows", distribution: null }],
    ["no object", "linux", { os: "windows", distribution: null }],
  ])("reads %s", async (_name, answer, facts) => {
    host.handle("system_facts", () => answer);
    expect(await systemFacts()).toEqual(facts);
    expect(knownSystemFacts()).toEqual(facts);
  });

  it("asks the host once, however many ask at the same time", async () => {
    let asked = 0;
    host.handle("system_facts", () => {
      asked++;
      return { os: "linux", distribution: "debian" };
    });
    expect(knownSystemFacts()).toBeNull();
    await Promise.all([systemFacts(), systemFacts(), systemFacts()]);
    await systemFacts();
    expect(asked).toBe(1);
  });

  it("a host that cannot answer is taken for the Windows one the product's texts were written for", async () => {
    host.handle("system_facts", () => {
      throw new Error("Comando desconhecido: system_facts");
    });
    expect(await systemFacts()).toEqual({ os: "windows", distribution: null });
  });
});
