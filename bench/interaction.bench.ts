// The page's own work in two everyday interactions, the app as built against the same app with
// a setting of the host's web process changed (by default the JavaScript JIT turned back on),
// in alternating runs: opening the creation dialog until its name field is there, and typing a
// name one key at a time until each key's render has run. Timers, not frames, mark the end, so
// the figure is script and layout work, not the frame rate of the virtual display.
import { it } from "vitest";
import { connectedWorld, startReadyApp, waitForText } from "../tests/e2e/fixtures/ready-world";
import * as wd from "../tests/e2e/harness/webdriver";
import { median } from "./median";

const ROUNDS = Number(process.env.VELARTO_INTERACTION_ROUNDS ?? 5);
/** The other side's setting, `NAME=value`. */
const [NAME, VALUE] = (process.env.VELARTO_INTERACTION_ENV ?? "JSC_useJIT=1").split("=");

const MEASURE = `
const done = arguments[arguments.length - 1];
const settled = () => new Promise((r) => setTimeout(() => setTimeout(r, 0), 0));
(async () => {
  const button = [...document.querySelectorAll("button")].find(
    (b) => b.textContent.trim() === "Criar Novo Aplicativo");
  const opening = performance.now();
  button.click();
  while (!document.querySelector("[role=dialog] input")) await settled();
  const open = performance.now() - opening;
  const input = document.querySelector("[role=dialog] input");
  const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
  const name = "vistoria-imoveis";
  const typing = performance.now();
  for (let i = 1; i <= name.length; i++) {
    setValue.call(input, name.slice(0, i));
    input.dispatchEvent(new Event("input", { bubbles: true }));
    await settled();
  }
  done([open, (performance.now() - typing) / name.length]);
})();
`;

async function measure(env: Record<string, string>): Promise<[number, number]> {
  const app = await startReadyApp(connectedWorld(), { env });
  try {
    await waitForText(app, "Pronto para criar");
    // The start's own work (the computer check) is over before the measure.
    await new Promise((resolve) => setTimeout(resolve, 2_000));
    await wd.setScriptTimeout(app.session, 30_000);
    return await wd.executeAsync<[number, number]>(app.session, MEASURE);
  } finally {
    await app.stop();
  }
}

it("interaction: the page's work to open a dialog and per typed key", async () => {
  const built: [number, number][] = [];
  const other: [number, number][] = [];
  for (let round = 0; round < ROUNDS; round++) {
    built.push(await measure({}));
    other.push(await measure({ [NAME]: VALUE }));
  }
  const line = (label: string, runs: [number, number][]) =>
    `  ${label.padEnd(22)} open ${median(runs.map((r) => r[0])).toFixed(1)} ms, ` +
    `per key ${median(runs.map((r) => r[1])).toFixed(1)} ms`;
  console.log(
    [
      `interaction (median of ${ROUNDS})`,
      line("as built", built),
      line(`${NAME}=${VALUE}`, other),
    ].join("\n"),
  );
}, 1_800_000);
