// The app's .env.local: the two lines the app itself reads (the server address and the
// project key), written the same way by creation and by bringing an app back.
import { fileService, pathService } from "./host";

export const ENV_NAMES = {
  apiUrl: "NEXT_PUBLIC_API_URL",
  projectKey: "NEXT_PUBLIC_PROJECT_KEY",
} as const;

const OURS = new RegExp(`^(?:${ENV_NAMES.apiUrl}|${ENV_NAMES.projectKey})=`);

/**
 * Writes our two lines first and keeps every other line already there (the Vercel CLI's
 * VERCEL_OIDC_TOKEN, a line the user added). Rejects with a plain Error on a value holding a
 * line break (it would add lines of its own) or a file that cannot be written.
 */
export async function writeProjectEnv(
  folder: string,
  apiAddress: string,
  projectKey: string,
): Promise<void> {
  if (/[\r\n]/.test(apiAddress) || /[\r\n]/.test(projectKey)) {
    throw new Error("O endereço do servidor ou a chave do projeto contém uma quebra de linha.");
  }
  const path = await pathService.join(folder, ".env.local");
  const previous = (await fileService.exists(path)) ? await fileService.readTextFile(path) : "";
  const kept = previous.split(/\r?\n/).filter((line) => line !== "" && !OURS.test(line));
  const ours = [`${ENV_NAMES.apiUrl}=${apiAddress}`, `${ENV_NAMES.projectKey}=${projectKey}`];
  await fileService.writeTextFile(path, `${[...ours, ...kept].join("\n")}\n`);
}
