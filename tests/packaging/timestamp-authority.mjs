// A time-stamp authority (RFC 3161) on 127.0.0.1 for the signing test:
//   node timestamp-authority.mjs <openssl ts config>
// prints the port it listens on, then answers each POSTed time-stamp query with
// `openssl ts -reply` signed by the test's own TSA certificate (named in the config).
import { execFile } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import path from "node:path";

const [config] = process.argv.slice(2);
if (!config) {
  console.error("usage: timestamp-authority.mjs <openssl ts config>");
  process.exit(2);
}

const server = createServer((request, response) => {
  const chunks = [];
  request.on("data", (chunk) => chunks.push(chunk));
  request.on("end", () => {
    if (request.method !== "POST") {
      response.writeHead(405).end();
      return;
    }
    // openssl reads the query and writes the reply as files, not as pipes.
    const work = mkdtempSync(path.join(tmpdir(), "tsa-"));
    const query = path.join(work, "query.tsq");
    const reply = path.join(work, "reply.tsr");
    writeFileSync(query, Buffer.concat(chunks));
    execFile(
      "openssl",
      ["ts", "-reply", "-config", config, "-queryfile", query, "-out", reply],
      (error, _stdout, stderr) => {
        if (error) {
          process.stderr.write(stderr);
          response.writeHead(500).end();
        } else {
          response
            .writeHead(200, { "Content-Type": "application/timestamp-reply" })
            .end(readFileSync(reply));
        }
        rmSync(work, { recursive: true, force: true });
      },
    );
  });
});
server.listen(0, "127.0.0.1", () => console.log(server.address().port));
