// git's smart HTTP through `git http-backend` run as a CGI program, so clone, fetch and
// push are served by git's own server side exactly as a real host serves them.
import { spawn } from "node:child_process";
import type { ServerResponse } from "node:http";
import { isolatedGitEnvironment } from "./git-repositories";
import type { ServiceRequest } from "./service";

export interface BackendCall {
  /** GIT_PROJECT_ROOT: the folder holding OWNER/NAME.git. */
  readonly projectRoot: string;
  /** The path under the project root, e.g. "/octocat/app.git/info/refs". */
  readonly pathInfo: string;
  /** The authenticated user (REMOTE_USER): http-backend refuses receive-pack without one. */
  readonly remoteUser: string | undefined;
  /** HOME for the backend's git (no configuration of the tester's is read). */
  readonly home: string;
}

export interface BackendAnswer {
  readonly status: number;
  readonly headers: [string, string][];
  readonly body: Buffer;
}

/** Splits a CGI answer into its status, headers and body (headers end at a blank line). */
export function parseCgiOutput(output: Buffer): BackendAnswer {
  let end = output.indexOf("\r\n\r\n");
  let separator = 4;
  const lfEnd = output.indexOf("\n\n");
  if (end < 0 || (lfEnd >= 0 && lfEnd < end)) {
    end = lfEnd;
    separator = 2;
  }
  if (end < 0) throw new Error("git http-backend wrote no header block");
  let status = 200;
  const headers: [string, string][] = [];
  for (const line of output.subarray(0, end).toString("latin1").split(/\r?\n/)) {
    const colon = line.indexOf(":");
    if (colon <= 0) continue;
    const name = line.slice(0, colon).trim();
    const value = line.slice(colon + 1).trim();
    if (name.toLowerCase() === "status") status = Number.parseInt(value, 10) || 500;
    else headers.push([name, value]);
  }
  return { status, headers, body: output.subarray(end + separator) };
}

export function runHttpBackend(request: ServiceRequest, call: BackendCall): Promise<BackendAnswer> {
  const header = (name: string) => {
    const value = request.headers[name];
    return Array.isArray(value) ? value.join(", ") : value;
  };
  const env: Record<string, string> = {
    ...isolatedGitEnvironment(call.home),
    GATEWAY_INTERFACE: "CGI/1.1",
    GIT_PROJECT_ROOT: call.projectRoot,
    GIT_HTTP_EXPORT_ALL: "1",
    PATH_INFO: call.pathInfo,
    REQUEST_METHOD: request.method,
    QUERY_STRING: request.query.toString(),
    REMOTE_ADDR: "127.0.0.1",
    // The body is handed over whole, so its length is known even when it came chunked.
    CONTENT_LENGTH: String(request.body.length),
  };
  const optional: Record<string, string | undefined> = {
    CONTENT_TYPE: header("content-type"),
    REMOTE_USER: call.remoteUser,
    // Passed on untouched: http-backend itself inflates a gzip-encoded request body.
    HTTP_CONTENT_ENCODING: header("content-encoding"),
    // Lets a client ask for protocol v2, as it does with GitHub.
    HTTP_GIT_PROTOCOL: header("git-protocol"),
  };
  for (const [name, value] of Object.entries(optional)) if (value) env[name] = value;

  return new Promise((resolve, reject) => {
    const child = spawn("/usr/bin/git", ["http-backend"], { env, stdio: ["pipe", "pipe", "pipe"] });
    const out: Buffer[] = [];
    const err: Buffer[] = [];
    child.stdout.on("data", (chunk: Buffer) => out.push(chunk));
    child.stderr.on("data", (chunk: Buffer) => err.push(chunk));
    child.on("error", reject);
    // The backend may stop reading early (an error answer); its answer still counts.
    child.stdin.on("error", () => undefined);
    child.on("close", (code) => {
      const output = Buffer.concat(out);
      try {
        resolve(parseCgiOutput(output));
      } catch (error) {
        reject(
          new Error(
            `git http-backend (exit ${code}): ${String(error)}: ${Buffer.concat(err).toString()}`,
          ),
        );
      }
    });
    child.stdin.end(request.body);
  });
}

export function sendBackendAnswer(response: ServerResponse, answer: BackendAnswer): void {
  // Flat [name, value, name, value…]: a header git repeats keeps all its values.
  response.writeHead(answer.status, answer.headers.flat());
  response.end(answer.body);
}
