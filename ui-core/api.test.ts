import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeHost, type FakeHost } from "./testing/fake-host";
import { ApiError, checkServerHealth, registerProject } from "./api";

const UNREACHABLE =
  "Não foi possível falar com o servidor do Velarto. Verifique sua internet e tente de novo.";
const UNEXPECTED = "Resposta inesperada do servidor: api_key ou project.id ausente.";

type Step<T> = T | { fail: string } | "hang";

let fake: FakeHost;

/** Scripts the host's HTTP service: the head's status, then the body's text. */
function server(head: Step<number>, body: Step<string> = "") {
  const answer = <T>(step: Step<T>): Promise<T> => {
    if (step === "hang") return new Promise(() => {});
    if (typeof step === "object" && step !== null && "fail" in step)
      return Promise.reject(new Error(step.fail));
    return Promise.resolve(step as T);
  };
  fake.handle("http.send", () => answer(head).then((status) => ({ status })));
  fake.handle("http.readBody", () => answer(body));
  fake.handle("http.cancel", () => undefined);
}

const calls = (cmd: string) => fake.calls.filter((c) => c.cmd === cmd);

async function registrationError(promise: Promise<unknown>): Promise<ApiError> {
  const error = await promise.then(
    () => null,
    (e: unknown) => e,
  );
  expect(error).toBeInstanceOf(ApiError);
  expect((error as ApiError).name).toBe("ApiError");
  return error as ApiError;
}

beforeEach(() => {
  fake = installFakeHost();
});

afterEach(() => {
  vi.useRealTimers();
  fake.uninstall();
});

describe("registerProject request", () => {
  it("posts the name with the three headers to the normalised address", async () => {
    server(201, JSON.stringify({ api_key: "pk_1", project: { id: 5 } }));
    await registerProject("  https://api.velarto.app/api/v1/ ", "chave-admin", "loja-da-ana");
    const rid = calls("http.send")[0].args.rid;
    expect(calls("http.send")).toEqual([
      {
        cmd: "http.send",
        args: {
          rid,
          method: "POST",
          url: "https://api.velarto.app/api/admin/projects",
          headers: {
            Authorization: "Bearer chave-admin",
            Accept: "application/json",
            "Content-Type": "application/json",
          },
          body: '{"name":"loja-da-ana"}',
        },
      },
    ]);
    expect(calls("http.readBody")).toEqual([{ cmd: "http.readBody", args: { rid } }]);
  });
});

describe("registerProject answers", () => {
  it.each([
    { status: 200, body: { api_key: "pk_abc", project: { id: 17 } }, id: "17" },
    {
      status: 201,
      body: { api_key: "pk_abc", project: { id: "p-9", name: "x" }, extra: 1 },
      id: "p-9",
    },
    { status: 200, body: { api_key: "pk_abc", project: { id: 0 } }, id: "0" },
    {
      status: 200,
      body: { api_key: "pk_abc", project: { id: 1e21 } },
      id: "1000000000000000000000",
    },
  ])("$status with id $body.project.id → $id", async ({ status, body, id }) => {
    server(status, JSON.stringify(body));
    expect(await registerProject("https://api.velarto.app", "k", "loja")).toEqual({
      id,
      apiKey: "pk_abc",
    });
  });

  it.each([
    ["no project", JSON.stringify({ api_key: "pk" })],
    ["an empty api_key", JSON.stringify({ api_key: "", project: { id: 1 } })],
    ["a numeric api_key", JSON.stringify({ api_key: 12, project: { id: 1 } })],
    ["a null id", JSON.stringify({ api_key: "pk", project: { id: null } })],
    ["an empty id", JSON.stringify({ api_key: "pk", project: { id: "" } })],
    ["an id that is an object", JSON.stringify({ api_key: "pk", project: { id: { n: 1 } } })],
    ["a project that is not an object", JSON.stringify({ api_key: "pk", project: 3 })],
    ["a body that is not JSON", "<html>ok</html>"],
    ["an empty body", ""],
    ["a JSON array", "[]"],
  ])("a 2xx answer with %s is unexpected, without status", async (_, body) => {
    server(200, body);
    const error = await registrationError(registerProject("https://api.velarto.app", "k", "loja"));
    expect(error.message).toBe(UNEXPECTED);
    expect(error.status).toBeUndefined();
  });

  it.each<[number, string | null, string]>([
    [
      401,
      JSON.stringify({ message: "Unauthenticated." }),
      "A chave de acesso do Velarto é inválida ou expirou.",
    ],
    [403, null, "A chave de acesso do Velarto não tem permissão para criar aplicativos."],
    [404, "<h1>Not found</h1>", "O endereço do servidor Velarto parece incorreto."],
    [
      422,
      JSON.stringify({ message: "nome já usado" }),
      "O servidor recusou o nome do projeto: nome já usado.",
    ],
    [
      422,
      JSON.stringify({ message: "The name has already been taken." }),
      "O servidor recusou o nome do projeto: The name has already been taken.",
    ],
    [422, null, "O servidor recusou o nome do projeto: dados inválidos."],
    [422, "não é JSON", "O servidor recusou o nome do projeto: dados inválidos."],
    [
      422,
      JSON.stringify({ message: 42 }),
      "O servidor recusou o nome do projeto: dados inválidos.",
    ],
    [
      422,
      JSON.stringify({ message: "  " }),
      "O servidor recusou o nome do projeto: dados inválidos.",
    ],
    [422, JSON.stringify(["message"]), "O servidor recusou o nome do projeto: dados inválidos."],
    [
      429,
      JSON.stringify({ message: "Too Many Attempts." }),
      "O servidor está ocupado. Aguarde um minuto e tente novamente.",
    ],
    [
      500,
      JSON.stringify({ message: "Server Error" }),
      "O servidor do Velarto teve um problema (código 500). Tente novamente em instantes.",
    ],
    [
      503,
      null,
      "O servidor do Velarto teve um problema (código 503). Tente novamente em instantes.",
    ],
    [418, null, "O servidor respondeu HTTP 418."],
    [
      418,
      JSON.stringify({ message: "sou um bule" }),
      "O servidor respondeu HTTP 418: sou um bule.",
    ],
    [400, JSON.stringify({ error: "x" }), "O servidor respondeu HTTP 400."],
    [302, "", "O servidor respondeu HTTP 302."],
  ])("status %i with body %j → %j", async (status, body, message) => {
    server(status, body ?? { fail: "sem corpo" });
    const error = await registrationError(registerProject("https://api.velarto.app", "k", "loja"));
    expect(error.message).toBe(message);
    expect(error.status).toBe(status);
  });

  it.each([
    ["a network failure", "Falha de conexão: conexão recusada"],
    ["a refusal of the host", "URL não permitida: https://exemplo.com/api/admin/projects"],
  ])("%s before any status is the unreachable message with its text", async (_, text) => {
    server({ fail: text });
    const error = await registrationError(registerProject("https://exemplo.com", "k", "loja"));
    expect(error.message).toBe(`${UNREACHABLE} (${text})`);
    expect(error.status).toBeUndefined();
    expect(calls("http.readBody")).toEqual([]);
  });
});

describe("registerProject time-out", () => {
  it("no status within 20 s: unreachable with the time-out text, request cancelled", async () => {
    vi.useFakeTimers();
    server("hang");
    const outcome = registrationError(registerProject("https://api.velarto.app", "k", "loja"));
    await vi.advanceTimersByTimeAsync(19999);
    expect(calls("http.cancel")).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    const error = await outcome;
    expect(error.message).toBe(`${UNREACHABLE} (tempo esgotado)`);
    expect(error.status).toBeUndefined();
    expect(calls("http.cancel")).toEqual([
      { cmd: "http.cancel", args: { rid: calls("http.send")[0].args.rid } },
    ]);
  });

  it.each([
    [201, UNEXPECTED, undefined],
    [422, "O servidor recusou o nome do projeto: dados inválidos.", 422],
    [
      500,
      "O servidor do Velarto teve um problema (código 500). Tente novamente em instantes.",
      500,
    ],
    [418, "O servidor respondeu HTTP 418.", 418],
  ])(
    "status %i then a body that stalls: one 20 s limit, body counted absent",
    async (status, message, expected) => {
      vi.useFakeTimers();
      let answerHead: () => void = () => {};
      fake.handle(
        "http.send",
        () => new Promise((resolve) => (answerHead = () => resolve({ status }))),
      );
      fake.handle("http.readBody", () => new Promise(() => {}));
      fake.handle("http.cancel", () => undefined);
      const outcome = registrationError(registerProject("https://api.velarto.app", "k", "loja"));
      await vi.advanceTimersByTimeAsync(15000);
      answerHead();
      await vi.advanceTimersByTimeAsync(4999);
      expect(calls("http.cancel")).toEqual([]);
      await vi.advanceTimersByTimeAsync(1);
      const error = await outcome;
      expect(error.message).toBe(message);
      expect(error.status).toBe(expected);
      expect(calls("http.cancel")).toHaveLength(1);
    },
  );

  it("a completed registration leaves no timer that cancels later", async () => {
    vi.useFakeTimers();
    server(200, JSON.stringify({ api_key: "pk", project: { id: 1 } }));
    await registerProject("https://api.velarto.app", "k", "loja");
    await vi.advanceTimersByTimeAsync(60000);
    expect(calls("http.cancel")).toEqual([]);
  });
});

describe("checkServerHealth", () => {
  it.each([
    [200, "online"],
    [204, "online"],
    [299, "online"],
    [199, "offline"],
    [301, "offline"],
    [404, "offline"],
    [503, "offline"],
  ] as const)(
    "status %i → %s, without reading the body, releasing the request",
    async (status, expected) => {
      server(status, "corpo");
      expect(await checkServerHealth("https://api.velarto.app")).toBe(expected);
      const rid = calls("http.send")[0].args.rid;
      expect(calls("http.readBody")).toEqual([]);
      expect(calls("http.cancel")).toEqual([{ cmd: "http.cancel", args: { rid } }]);
    },
  );

  it.each([
    ["https://api.velarto.app/api/v1/", "https://api.velarto.app/up"],
    ["  http://127.0.0.1:8000/  ", "http://127.0.0.1:8000/up"],
    ["https://api.velarto.app/base/api", "https://api.velarto.app/base/up"],
  ])("%j is tested at %j with a bare GET", async (address, url) => {
    server(200);
    await checkServerHealth(address);
    const args = calls("http.send")[0].args;
    expect(args).toMatchObject({ method: "GET", url, headers: {}, body: null });
  });

  it.each(["", "   ", "/api/v1/"])("address %j is offline without a request", async (address) => {
    server(200);
    expect(await checkServerHealth(address)).toBe("offline");
    expect(fake.calls).toEqual([]);
  });

  it.each([
    ["a network failure", "Falha de conexão"],
    ["a refusal of the host", "URL não permitida"],
  ])("%s is unreachable", async (_, text) => {
    server({ fail: text });
    expect(await checkServerHealth("https://exemplo.com")).toBe("unreachable");
  });

  it.each([
    [undefined, 5000],
    [1500, 1500],
  ])("time-out %s: unreachable and cancelled after %i ms", async (timeoutMs, limit) => {
    vi.useFakeTimers();
    server("hang");
    let result: string | null = null;
    void checkServerHealth("https://api.velarto.app", timeoutMs).then((r) => (result = r));
    await vi.advanceTimersByTimeAsync(limit - 1);
    expect(result).toBeNull();
    expect(calls("http.cancel")).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(result).toBe("unreachable");
    expect(calls("http.cancel")).toHaveLength(1);
  });
});
