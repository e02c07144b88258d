// A certificate authority made for one run, and one leaf certificate for every simulated
// host. Node cannot mint certificates, so the openssl command line does; the CA's key never
// leaves the run's private temporary folder and is deleted with it.
import { execFile } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { promisify } from "node:util";

const run = promisify(execFile);

/** The names the proxy terminates TLS for: GitHub's and Vercel's. */
export const SIMULATED_HOSTS = [
  "github.com",
  "api.github.com",
  "codeload.github.com",
  "uploads.github.com",
  "vercel.com",
  "api.vercel.com",
  "*.vercel.app",
] as const;

export interface Certificates {
  /** The CA certificate (PEM file): what the tools are told to trust. */
  readonly caFile: string;
  /** The leaf certificate and its key, PEM, for the proxy's TLS side. */
  readonly cert: string;
  readonly key: string;
  /** Deletes the folder holding the keys. */
  remove(): void;
}

async function openssl(cwd: string, args: string[]): Promise<void> {
  try {
    await run("openssl", args, { cwd });
  } catch (error) {
    const stderr = (error as { stderr?: string }).stderr ?? "";
    throw new Error(`openssl ${args[0]} failed: ${stderr.trim() || String(error)}`);
  }
}

export async function makeCertificates(
  hosts: readonly string[] = SIMULATED_HOSTS,
): Promise<Certificates> {
  // mkdtemp makes the folder 0700, so the keys are readable by this user only.
  const dir = mkdtempSync(path.join(tmpdir(), "velarto-ca-"));
  try {
    // P-256 keys: quick to make, and accepted by Go (gh), GnuTLS (git) and OpenSSL (node).
    const ecKey = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"];
    await openssl(dir, [
      "req",
      "-x509",
      ...ecKey,
      "-keyout",
      "ca.key",
      "-out",
      "ca.pem",
      "-days",
      "2",
      "-subj",
      "/CN=Velarto end-to-end test CA",
      "-addext",
      "basicConstraints=critical,CA:TRUE",
      "-addext",
      "keyUsage=critical,keyCertSign,cRLSign",
    ]);
    await openssl(dir, [
      "req",
      ...ecKey,
      "-keyout",
      "leaf.key",
      "-out",
      "leaf.csr",
      "-subj",
      `/CN=${hosts[0]}`,
    ]);
    // Go checks names only against subjectAltName, never the common name.
    writeFileSync(
      path.join(dir, "leaf.ext"),
      [
        "basicConstraints=critical,CA:FALSE",
        "keyUsage=critical,digitalSignature",
        "extendedKeyUsage=serverAuth",
        `subjectAltName=${hosts.map((host) => `DNS:${host}`).join(",")}`,
        "",
      ].join("\n"),
    );
    await openssl(dir, [
      "x509",
      "-req",
      "-in",
      "leaf.csr",
      "-CA",
      "ca.pem",
      "-CAkey",
      "ca.key",
      "-CAcreateserial",
      "-days",
      "2",
      "-extfile",
      "leaf.ext",
      "-out",
      "leaf.pem",
    ]);
  } catch (error) {
    rmSync(dir, { recursive: true, force: true });
    throw error;
  }
  return {
    caFile: path.join(dir, "ca.pem"),
    cert: readFileSync(path.join(dir, "leaf.pem"), "utf8"),
    key: readFileSync(path.join(dir, "leaf.key"), "utf8"),
    remove: () => rmSync(dir, { recursive: true, force: true }),
  };
}
