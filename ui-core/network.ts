// Telling "the internet is down" apart from every other failure. Each tool fails
// in its own way when it cannot reach its service; these are the ways the real
// releases do it, so the user reads one sentence about the connection instead of
// "account not connected" or a generic failure.

export const GITHUB_OFFLINE_MESSAGE =
  "Não foi possível falar com o GitHub. Verifique sua internet e tente de novo.";
export const VERCEL_OFFLINE_MESSAGE =
  "Não foi possível falar com a Vercel. Verifique sua internet e tente de novo.";

/** How each tool says it could not reach the network. */
export const OFFLINE_PATTERNS = {
  // gh: "error connecting to api.github.com" / "check your internet connection …", or Go's own
  // dial errors when a request fails half-way.
  gh: /error connecting to \S|check your internet connection|dial tcp|no such host|network is unreachable|i\/o timeout|TLS handshake timeout/i,
  // git, also behind gh repo clone: "fatal: unable to access '…': Could not resolve host: github.com".
  git: /Could not resolve host|Failed to connect to|Connection timed out|Connection refused|Network is unreachable|Operation timed out/i,
  // The Vercel CLI and npm run on Node.js, whose errors carry these codes.
  node: /\b(?:ENOTFOUND|EAI_AGAIN|ECONNREFUSED|ECONNRESET|ETIMEDOUT|ENETUNREACH|EHOSTUNREACH)\b|socket hang up|fetch failed|getaddrinfo/i,
} as const;

// Lines the Vercel CLI prints before it has anything to say: its banner, a spinner's
// step ("Retrieving project…") and the one-time telemetry notice.
const VERCEL_BANNER = /^Vercel CLI \d/i;
const VERCEL_QUIET_LINES = [
  VERCEL_BANNER,
  /(?:…|\.\.\.)$/,
  /telemetry/i,
  /^> This information is used to shape/i,
  /^> You can learn more/i,
] as const;

/**
 * Offline, with a stored account, the Vercel CLI retries for about 15 s and ends with exit 1
 * having printed only its banner (and maybe a spinner step): a failure with nothing to say.
 */
export function vercelSaidNothing(output: string): boolean {
  const lines = output
    .split("\n")
    .map((line) => line.trim())
    .filter((line) => line !== "");
  return (
    lines.some((line) => VERCEL_BANNER.test(line)) &&
    lines.every((line) => VERCEL_QUIET_LINES.some((pattern) => pattern.test(line)))
  );
}

/** A failed gh run (or the git run behind it) that could not reach GitHub. */
export function ghWasOffline(output: string): boolean {
  return OFFLINE_PATTERNS.gh.test(output) || OFFLINE_PATTERNS.git.test(output);
}

/** A failed Vercel CLI run that could not reach Vercel. */
export function vercelWasOffline(output: string): boolean {
  return OFFLINE_PATTERNS.node.test(output) || vercelSaidNothing(output);
}
