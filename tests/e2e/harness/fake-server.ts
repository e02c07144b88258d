// A fake Velarto server on 127.0.0.1 (admitted by the loopback patterns).
import { createServer, type IncomingMessage, type ServerResponse } from "node:http";
import type { AddressInfo, Socket } from "node:net";

export interface RecordedRequest {
  method: string;
  path: string;
  headers: IncomingMessage["headers"];
  body: string;
}

export type Route = (request: RecordedRequest, response: ServerResponse) => void;

export interface FakeServer {
  url: string;
  requests: RecordedRequest[];
  /** Replaces the handler of "METHOD /path". */
  route(key: string, handler: Route): void;
  close(): Promise<void>;
}

/** Answers JSON with a status. */
export function json(status: number, body: unknown): Route {
  return (_req, res) => {
    res.writeHead(status, { "Content-Type": "application/json" });
    res.end(JSON.stringify(body));
  };
}

/** Accepts the request and never answers. */
export const silent: Route = () => undefined;

/** Sends the status and headers, then stalls the body forever. */
export function stallBody(status: number): Route {
  return (_req, res) => {
    res.writeHead(status, { "Content-Type": "application/json", "Content-Length": "100" });
    res.write("{");
  };
}

export async function startFakeServer(): Promise<FakeServer> {
  const routes = new Map<string, Route>();
  const requests: RecordedRequest[] = [];
  const sockets = new Set<Socket>();
  let nextId = 100;
  routes.set("GET /up", (_req, res) => {
    res.writeHead(200, { "Content-Type": "text/plain" });
    res.end("ok");
  });
  routes.set("POST /api/admin/projects", (req, res) => {
    const name = (JSON.parse(req.body || "{}") as { name?: string }).name;
    json(201, { project: { id: nextId++, name }, api_key: `pk_test_${name}` })(req, res);
  });
  const server = createServer((req, res) => {
    let body = "";
    req.on("data", (chunk: Buffer) => (body += chunk.toString()));
    req.on("end", () => {
      const path = (req.url ?? "/").split("?")[0];
      const recorded = { method: req.method ?? "GET", path, headers: req.headers, body };
      requests.push(recorded);
      const handler = routes.get(`${recorded.method} ${path}`);
      if (handler) handler(recorded, res);
      else json(404, { message: "not found" })(recorded, res);
    });
  });
  server.on("connection", (socket) => {
    sockets.add(socket);
    socket.on("close", () => sockets.delete(socket));
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address() as AddressInfo;
  return {
    url: `http://127.0.0.1:${port}`,
    requests,
    route(key, handler) {
      routes.set(key, handler);
    },
    close() {
      for (const socket of sockets) socket.destroy();
      return new Promise((resolve) => server.close(() => resolve()));
    },
  };
}
