// Wall time of the computer check with slow tools, against the sum of their
// times: the five tool checks run together, then the two account checks.
import { chmodSync, writeFileSync } from "node:fs";
import path from "node:path";
import { it } from "vitest";
import { installFake, makeWorld, startApp } from "../tests/e2e/harness/app";
import * as wd from "../tests/e2e/harness/webdriver";

const DELAY_S = 1.5;
const TOOLS = ["node", "gh", "vercel", "claude"] as const; // git is the real one

it("computer check: parallel wall time vs the sum of the runs", async () => {
  const world = makeWorld();
  for (const tool of TOOLS) {
    installFake(world, tool, `${tool}-real`);
    const slow = path.join(world.bin, tool);
    writeFileSync(
      slow,
      `#!/bin/bash\nsleep ${DELAY_S}\nexec "$(dirname "$0")/${tool}-real" "$@"\n`,
    );
    chmodSync(slow, 0o755);
  }
  writeFileSync(path.join(world.state, "gh-auth"), "octocat");
  writeFileSync(path.join(world.state, "vercel-auth"), "octocat");
  const app = await startApp({ world });
  try {
    // Measured inside the page, from its navigation start to the end of the check.
    const endedAt = await wd.executeAsync<number>(
      app.session,
      `const done = arguments[arguments.length - 1];
       const poll = () => document.body.innerText.includes("Verificando o computador")
         ? setTimeout(poll, 10)
         : done(performance.now());
       poll();`,
      [],
      120_000,
    );
    const wall = endedAt / 1000;
    // Four slow tools and git in parallel, then two slow account checks (gh, vercel) in parallel.
    const sum = TOOLS.length * DELAY_S + 2 * DELAY_S;
    console.log(
      `computer check: wall ${wall.toFixed(2)} s, sum of slow runs ${sum.toFixed(2)} s, ratio ${(wall / sum).toFixed(2)}`,
    );
  } finally {
    await app.stop();
  }
}, 180_000);
