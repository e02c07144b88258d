// A private system bus for one world, with the fake PackageKit 1.2.6 daemon on it
// (tests/e2e/fakes/packagekit/fake-packagekit.py). The host reaches it through
// DBUS_SYSTEM_BUS_ADDRESS, as a desktop program reaches the real one:
//
//   const world = makeWorld();
//   const bus = await startSystemBus(world, fakesDir);
//   const app = await startApp({ world, env: { DBUS_SYSTEM_BUS_ADDRESS: bus.address } });
//   ...
//   await app.stop();
//   await bus.stop();
//
// The fake records its calls in <state>/packagekit.log, keeps the installed names in
// <state>/packagekit-installed (write "git\n" there first for a computer that has Git),
// refuses the next password prompt while <state>/packagekit-refuse-auth exists, fails the
// next install with <state>/packagekit-error ("no-network <details>"), and copies the
// installed tools (node, npm, gh) from the fakes into world.bin.
import { spawn, execFile, type ChildProcess } from "node:child_process";
import { mkdirSync, openSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { promisify } from "node:util";

const run = promisify(execFile);

export interface SystemBusWorld {
  root: string;
  state: string;
  bin: string;
}

export interface SystemBus {
  /** The value for DBUS_SYSTEM_BUS_ADDRESS. */
  address: string;
  /** Ends the fake daemon and the bus. */
  stop(): Promise<void>;
}

export interface SystemBusOptions {
  /** Seconds between the fake's progress steps (default 0.05). */
  stepDelay?: number;
  /** Start the bus only, with no package service on it. */
  withoutPackageKit?: boolean;
}

const PACKAGEKIT = "org.freedesktop.PackageKit";

function ended(child: ChildProcess): Promise<void> {
  return new Promise((resolve) => {
    if (child.exitCode !== null || child.signalCode !== null) return resolve();
    child.once("exit", () => resolve());
  });
}

async function stopChild(child: ChildProcess) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  child.kill("SIGTERM");
  const timer = setTimeout(() => child.kill("SIGKILL"), 3_000);
  await ended(child);
  clearTimeout(timer);
}

async function nameOwned(address: string): Promise<boolean> {
  try {
    const { stdout } = await run("/usr/bin/dbus-send", [
      `--bus=${address}`,
      "--print-reply",
      "--dest=org.freedesktop.DBus",
      "/org/freedesktop/DBus",
      "org.freedesktop.DBus.NameHasOwner",
      `string:${PACKAGEKIT}`,
    ]);
    return /boolean true/.test(stdout);
  } catch {
    return false;
  }
}

export async function startSystemBus(
  world: SystemBusWorld,
  fakesDir: string,
  options: SystemBusOptions = {},
): Promise<SystemBus> {
  const dir = path.join(world.root, "system-bus");
  mkdirSync(dir, { recursive: true });
  const socket = path.join(dir, "system_bus_socket");
  const config = path.join(dir, "system.conf");
  // System-like (type system, no activation of anything), every call allowed.
  writeFileSync(
    config,
    `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN" "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>system</type><listen>unix:path=${socket}</listen>
<policy context="default"><allow user="*"/><allow own="*"/><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/></policy>
</busconfig>
`,
  );
  const busLog = openSync(path.join(dir, "dbus-daemon.log"), "a");
  const daemon = spawn(
    "/usr/bin/dbus-daemon",
    [`--config-file=${config}`, "--nofork", "--print-address"],
    {
      stdio: ["ignore", "pipe", busLog],
    },
  );
  const address = await new Promise<string>((resolve, reject) => {
    let text = "";
    const timer = setTimeout(() => reject(new Error("dbus-daemon gave no address")), 10_000);
    daemon.stdout!.on("data", (chunk: Buffer) => {
      text += chunk.toString();
      const line = text.split("\n")[0];
      if (text.includes("\n")) {
        clearTimeout(timer);
        resolve(line.trim());
      }
    });
    daemon.once("exit", (code) => {
      clearTimeout(timer);
      reject(
        new Error(
          `dbus-daemon ended (${code}): ${readFileSync(path.join(dir, "dbus-daemon.log"), "utf8")}`,
        ),
      );
    });
  });

  let fake: ChildProcess | undefined;
  const stop = async () => {
    if (fake) await stopChild(fake);
    await stopChild(daemon);
  };
  if (options.withoutPackageKit) return { address, stop };

  const fakeLogPath = path.join(dir, "fake-packagekit.log");
  fake = spawn("/usr/bin/python3", [path.join(fakesDir, "packagekit", "fake-packagekit.py")], {
    stdio: ["ignore", openSync(fakeLogPath, "a"), openSync(fakeLogPath, "a")],
    env: {
      PATH: "/usr/bin:/bin",
      DBUS_SYSTEM_BUS_ADDRESS: address,
      FAKE_PACKAGEKIT_BIN: world.bin,
      VELARTO_FAKE_STATE: world.state,
      VELARTO_FAKES: fakesDir,
      FAKE_PACKAGEKIT_DELAY: String(options.stepDelay ?? 0.05),
    },
  });
  const deadline = Date.now() + 10_000;
  while (!(await nameOwned(address))) {
    if (Date.now() > deadline || fake.exitCode !== null) {
      await stop();
      throw new Error(`the fake PackageKit did not start: ${readFileSync(fakeLogPath, "utf8")}`);
    }
    await new Promise((r) => setTimeout(r, 50));
  }
  return { address, stop };
}
