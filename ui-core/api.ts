// The Velarto server, reached only through the host's HTTP service: a health check for the
// settings dialog and the registration of a new project.
import { errorText } from "./errors";
import { httpService } from "./host";
import { normalizeBaseUrl } from "./store";

/** A failed server request: a finished Portuguese sentence and, when the server answered, its status. */
export class ApiError extends Error {
  readonly status?: number;

  constructor(message: string, status?: number) {
    super(message);
    this.name = "ApiError";
    if (status !== undefined) this.status = status;
  }
}

/**
 * "offline": no address, or the server answered with another status; "unreachable": no answer
 * came at all (no connection, a time-out, an address the host refuses).
 */
export type ServerHealth = "online" | "offline" | "unreachable";

export interface Registration {
  id: string;
  apiKey: string;
}

export const HEALTH_TIMEOUT_MS = 5000;
export const REGISTER_TIMEOUT_MS = 20000;

/** The failure text of a request that ran out of time; it appears inside the unreachable message. */
export const TIMEOUT_TEXT = "tempo esgotado";

export const UNEXPECTED_ANSWER = "Resposta inesperada do servidor: api_key ou project.id ausente.";

const TIMED_OUT = Symbol("timed out");

interface Deadline {
  /** Resolves with TIMED_OUT when the time is up; never when cleared first. */
  expired: Promise<typeof TIMED_OUT>;
  clear(): void;
}

function deadline(ms: number): Deadline {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const expired = new Promise<typeof TIMED_OUT>((resolve) => {
    timer = setTimeout(() => resolve(TIMED_OUT), ms);
  });
  return { expired, clear: () => clearTimeout(timer) };
}

/** Asks the host to drop the request; its outcome does not matter to the caller. */
function release(rid: number): void {
  httpService.cancel(rid).catch(() => {});
}

const isSuccess = (status: number) => status >= 200 && status <= 299;

/** Whether the server at `address` answers GET /up with a 2xx status, or at all; never rejects. */
export async function checkServerHealth(
  address: string,
  timeoutMs = HEALTH_TIMEOUT_MS,
): Promise<ServerHealth> {
  const base = normalizeBaseUrl(address);
  if (!base) return "offline";
  const rid = httpService.newRequestId();
  const timer = deadline(timeoutMs);
  try {
    const answer = await Promise.race([
      httpService.send(rid, { method: "GET", url: `${base}/up` }),
      timer.expired,
    ]);
    // Either way the body is not wanted: cancelling releases the request.
    release(rid);
    if (answer === TIMED_OUT) return "unreachable";
    return isSuccess(answer.status) ? "online" : "offline";
  } catch {
    return "unreachable";
  } finally {
    timer.clear();
  }
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function serverMessage(body: unknown): string | null {
  if (!isObject(body) || typeof body.message !== "string") return null;
  const text = body.message.trim();
  return text === "" ? null : text;
}

/** Ends a sentence that embeds the server's words without doubling its final punctuation. */
function withFullStop(text: string): string {
  return /[.!?…]$/.test(text) ? text : `${text}.`;
}

export function statusMessage(status: number, message: string | null): string {
  if (status === 401) return "A chave de acesso do Velarto é inválida ou expirou.";
  if (status === 403)
    return "A chave de acesso do Velarto não tem permissão para criar aplicativos.";
  if (status === 404) return "O endereço do servidor Velarto parece incorreto.";
  if (status === 422)
    return withFullStop(`O servidor recusou o nome do projeto: ${message ?? "dados inválidos"}`);
  if (status === 429) return "O servidor está ocupado. Aguarde um minuto e tente novamente.";
  if (status >= 500)
    return `O servidor do Velarto teve um problema (código ${status}). Tente novamente em instantes.`;
  return message === null
    ? `O servidor respondeu HTTP ${status}.`
    : withFullStop(`O servidor respondeu HTTP ${status}: ${message}`);
}

function idText(id: unknown): string | null {
  if (typeof id === "number" && Number.isFinite(id)) {
    // Decimal digits even for integers that String() would write in exponent form.
    return Number.isInteger(id) ? BigInt(id).toString() : String(id);
  }
  if (typeof id === "string" && id.trim() !== "") return id;
  return null;
}

/** Registers `name` on the server and returns its id and project key; fails only with ApiError. */
export async function registerProject(
  address: string,
  accessKey: string,
  name: string,
): Promise<Registration> {
  const base = normalizeBaseUrl(address);
  const rid = httpService.newRequestId();
  // One time-out covers both the answer's head and its body.
  const timer = deadline(REGISTER_TIMEOUT_MS);
  const timedOut = timer.expired.then((): typeof TIMED_OUT => {
    release(rid);
    return TIMED_OUT;
  });
  try {
    let status: number;
    try {
      const answer = await Promise.race([
        httpService.send(rid, {
          method: "POST",
          url: `${base}/api/admin/projects`,
          headers: {
            Authorization: `Bearer ${accessKey}`,
            Accept: "application/json",
            "Content-Type": "application/json",
          },
          body: JSON.stringify({ name }),
        }),
        timedOut,
      ]);
      if (answer === TIMED_OUT) throw new Error(TIMEOUT_TEXT);
      status = answer.status;
    } catch (e) {
      throw new ApiError(
        `Não foi possível falar com o servidor do Velarto. Verifique sua internet e tente de novo. (${errorText(e)})`,
      );
    }

    let body: unknown;
    try {
      const text = await Promise.race([httpService.readBody(rid), timedOut]);
      body = text === TIMED_OUT ? undefined : JSON.parse(text);
    } catch {
      body = undefined;
    }

    if (!isSuccess(status)) throw new ApiError(statusMessage(status, serverMessage(body)), status);

    const apiKey = isObject(body) ? body.api_key : undefined;
    const id = isObject(body) && isObject(body.project) ? idText(body.project.id) : null;
    if (typeof apiKey !== "string" || apiKey === "" || id === null)
      throw new ApiError(UNEXPECTED_ANSWER);
    return { id, apiKey };
  } finally {
    timer.clear();
  }
}
