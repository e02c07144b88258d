// The HTTPS proxy the real tools are pointed at (HTTPS_PROXY). It answers CONNECT for the
// simulated hosts only, terminates TLS itself with the run's leaf certificate and hands each
// request to the service that owns the host, so nothing a tool sends can leave the machine.
import { createServer, type IncomingMessage, type Server, type ServerResponse } from "node:http";
import type { AddressInfo, Socket } from "node:net";
import { createSecureContext, TLSSocket } from "node:tls";
import type { Certificates } from "./certificates";
import type { ServiceRequest, SimulatedService } from "./service";

export interface Proxy {
  /** "http://127.0.0.1:PORT", for HTTPS_PROXY. */
  readonly url: string;
  /**
   * What the proxy refused or could not answer: "CONNECT host:port" for unknown hosts,
   * "METHOD url" for plain-HTTP requests, "ERROR …" for a service that threw.
   */
  readonly refused: string[];
  stop(): Promise<void>;
}

/** A service's host pattern: an exact name, or "*.domain" for one label under domain. */
function hostMatches(pattern: string, host: string): boolean {
  if (!pattern.startsWith("*.")) return pattern === host;
  const suffix = pattern.slice(1);
  return host.endsWith(suffix) && !host.slice(0, -suffix.length).includes(".");
}

function readBody(request: IncomingMessage): Promise<Buffer> {
  return new Promise((resolve, reject) => {
    const chunks: Buffer[] = [];
    request.on("data", (chunk: Buffer) => chunks.push(chunk));
    request.on("end", () => resolve(Buffer.concat(chunks)));
    request.on("error", reject);
  });
}

export async function startProxy(
  certificates: Certificates,
  services: readonly SimulatedService[],
): Promise<Proxy> {
  const refused: string[] = [];
  const serviceFor = (host: string) =>
    services.find((service) => service.hosts.some((pattern) => hostMatches(pattern, host)));
  const secureContext = createSecureContext({ cert: certificates.cert, key: certificates.key });
  // The host each decrypted connection was opened for, taken from its CONNECT line: a request
  // is routed by where the client meant to go, whatever its Host header claims.
  const hostOf = new WeakMap<Socket, string>();
  const open = new Set<Socket>();

  async function answer(request: IncomingMessage, response: ServerResponse) {
    const host = hostOf.get(request.socket) ?? "";
    const service = serviceFor(host);
    const url = new URL(request.url ?? "/", `https://${host}`);
    try {
      const body = await readBody(request);
      if (!service) throw new Error(`no service for ${host}`);
      const serviceRequest: ServiceRequest = {
        method: request.method ?? "GET",
        host,
        path: url.pathname,
        query: url.searchParams,
        headers: request.headers,
        body,
      };
      await service.handle(serviceRequest, response);
    } catch (error) {
      refused.push(`ERROR ${request.method} ${host}${request.url}: ${String(error)}`);
      if (!response.headersSent) response.writeHead(500, { "Content-Type": "text/plain" });
      response.end(String(error));
    }
  }

  // Never listens: it is fed the decrypted sockets of accepted CONNECTs.
  const inner = createServer({ keepAlive: true }, (request, response) => {
    void answer(request, response);
  });

  const outer: Server = createServer((request, response) => {
    // A plain-HTTP request through the proxy would travel unencrypted to a real host.
    refused.push(`${request.method} ${request.url}`);
    response.writeHead(403, { "Content-Type": "text/plain", Connection: "close" });
    response.end("Only CONNECT to the simulated hosts is proxied.\n");
  });
  outer.on("connect", (request: IncomingMessage, socket: Socket, head: Buffer) => {
    const target = request.url ?? "";
    const match = /^([A-Za-z0-9.-]+):(\d+)$/.exec(target);
    const host = match?.[1]?.toLowerCase() ?? "";
    if (!match || match[2] !== "443" || !serviceFor(host)) {
      refused.push(`CONNECT ${target}`);
      socket.destroy();
      return;
    }
    socket.on("error", () => socket.destroy());
    socket.write("HTTP/1.1 200 Connection Established\r\n\r\n");
    if (head.length > 0) socket.unshift(head);
    const tls = new TLSSocket(socket, {
      isServer: true,
      secureContext,
      // HTTP/2 is not spoken here; offering only HTTP/1.1 keeps Go and node on it.
      ALPNProtocols: ["http/1.1"],
    });
    // A client that rejects the certificate aborts the handshake; that is its answer, not ours.
    tls.on("error", () => tls.destroy());
    hostOf.set(tls, host);
    open.add(tls);
    tls.on("close", () => open.delete(tls));
    inner.emit("connection", tls);
  });
  outer.on("connection", (socket: Socket) => {
    open.add(socket);
    socket.on("close", () => open.delete(socket));
  });

  await new Promise<void>((resolve, reject) => {
    outer.once("error", reject);
    outer.listen(0, "127.0.0.1", () => resolve());
  });
  const { port } = outer.address() as AddressInfo;
  return {
    url: `http://127.0.0.1:${port}`,
    refused,
    async stop() {
      for (const socket of open) socket.destroy();
      await new Promise<void>((resolve) => outer.close(() => resolve()));
    },
  };
}
