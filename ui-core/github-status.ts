// What a failed `gh auth status` means. Offline, every gh release reports a stored token
// as invalid, in the same words as a revoked one; only a request tells the two apart.
import { combinedOutput } from "./classify";
import { ghWasOffline } from "./network";
import { runTool } from "./runner";
import { GH_COMMANDS } from "./tool-commands";

// "You are not logged into any GitHub hosts": no account is stored, so nothing to verify.
const NO_ACCOUNT_STORED = /not logged in/i;

const PROBE_TIMEOUT_MS = 30000;

/** An API request with the stored account: offline it says "error connecting to", revoked "HTTP 401". */
async function gitHubUnreachable(): Promise<boolean> {
  const probe = await runTool("gh", GH_COMMANDS.currentUser(), null, {
    timeoutMs: PROBE_TIMEOUT_MS,
  });
  return !probe.success && (probe.timedOut || ghWasOffline(combinedOutput(probe)));
}

/** After a failed gh auth status: true when an account is stored but GitHub cannot be reached. */
export async function gitHubStatusUnverifiable(statusOutput: string): Promise<boolean> {
  if (NO_ACCOUNT_STORED.test(statusOutput)) return false;
  return ghWasOffline(statusOutput) || gitHubUnreachable();
}
