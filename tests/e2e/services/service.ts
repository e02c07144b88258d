// What every simulated service answers with: one request in, one answer out, and a
// log of the requests it did not know, so that a new CLI call fails a test at once.
import type { IncomingHttpHeaders, ServerResponse } from "node:http";

export interface ServiceRequest {
  readonly method: string;
  /** The host the client asked for (from the proxy's CONNECT / SNI), e.g. "api.github.com". */
  readonly host: string;
  /** The path without the query, e.g. "/v13/deployments". */
  readonly path: string;
  readonly query: URLSearchParams;
  readonly headers: IncomingHttpHeaders;
  readonly body: Buffer;
}

export interface SimulatedService {
  /** The hosts this service answers for. */
  readonly hosts: readonly string[];
  /** Answers one request. Unknown requests are answered 501 and recorded in `unknown`. */
  handle(request: ServiceRequest, response: ServerResponse): void | Promise<void>;
  /** "METHOD host/path?query" of every request answered 501. */
  readonly unknown: string[];
}

/** A push that reached a repository of the simulated GitHub. */
export interface GitPush {
  /** "owner/name" */
  readonly repository: string;
  readonly branch: string;
  readonly sha: string;
  readonly message: string;
}
