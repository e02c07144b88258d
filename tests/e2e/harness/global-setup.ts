// Starts one Xvfb for the whole end-to-end run and checks that the host is built.
import { spawn, type ChildProcess } from "node:child_process";
import { existsSync } from "node:fs";
import type { TestProject } from "vitest/node";
import { hostBinary } from "./paths";

let xvfb: ChildProcess | undefined;

export async function setup(project: TestProject) {
  if (!existsSync(hostBinary())) throw new Error(`Host not built: ${hostBinary()} (run ./test)`);
  xvfb = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1280x800x24", "-nolisten", "tcp"], {
    stdio: ["ignore", "ignore", "ignore", "pipe"],
    detached: true,
  });
  const display = await new Promise<string>((resolve, reject) => {
    let buffer = "";
    const timer = setTimeout(() => reject(new Error("Xvfb did not start")), 15_000);
    xvfb!.stdio[3]!.on("data", (chunk: Buffer) => {
      buffer += chunk.toString();
      if (buffer.includes("\n")) {
        clearTimeout(timer);
        resolve(`:${buffer.trim()}`);
      }
    });
    xvfb!.on("exit", () => reject(new Error("Xvfb exited")));
  });
  project.provide("display", display);
}

export async function teardown() {
  if (xvfb?.pid) {
    try {
      process.kill(-xvfb.pid, "SIGTERM");
    } catch {
      /* already gone */
    }
  }
}

declare module "vitest" {
  export interface ProvidedContext {
    display: string;
  }
}
