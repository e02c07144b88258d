// What a Next.js build on Vercel prints, line by line, as its build log shows it. The CLI
// relays these lines while it waits and prints them all again when the build fails, so the
// app's parsers meet the same lines a user's run shows.

export interface BuildLogLine {
  readonly text: string;
  /** The build's stderr lines; the failure's last line is also level "error". */
  readonly type: "stdout" | "stderr";
  readonly level?: "error";
}

export type BuildSource =
  | { readonly kind: "cli"; readonly fileCount: number }
  | {
      readonly kind: "git";
      /** "owner/name" on GitHub. */
      readonly repository: string;
      readonly branch: string;
      readonly sha: string;
    };

export interface BuildLogOptions {
  /** From the uploaded package.json when there is one: "> NAME@VERSION build". */
  readonly packageName: string;
  readonly packageVersion: string;
  readonly source: BuildSource;
  /** Whether an earlier build of the project left a cache to restore. */
  readonly cacheFrom?: string;
  /** What the failing `next build` printed; absent for a build that succeeds. */
  readonly failure?: readonly string[];
}

/** The deployment's errorMessage, and the last line of a failed build's log. */
export const BUILD_FAILED_MESSAGE = 'Command "npm run build" exited with 1';

const out = (text: string): BuildLogLine => ({ text, type: "stdout" });

export function buildLog(options: BuildLogOptions): BuildLogLine[] {
  const { source } = options;
  const lines: BuildLogLine[] = [
    out("Running build in Washington, D.C., USA (East) – iad1"),
    out("Build machine configuration: 2 cores, 8 GB"),
  ];
  if (source.kind === "git") {
    lines.push(
      out(
        `Cloning github.com/${source.repository} (Branch: ${source.branch}, Commit: ${source.sha.slice(0, 7)})`,
      ),
      out("Cloning completed: 342.000ms"),
    );
  } else {
    lines.push(
      out("Retrieving list of deployment files..."),
      out(`Downloading ${source.fileCount} deployment files...`),
    );
  }
  if (options.cacheFrom)
    lines.push(out(`Restored build cache from previous deployment (${options.cacheFrom})`));
  lines.push(
    out('Running "vercel build"'),
    out("Vercel CLI 48.10.2"),
    out("Installing dependencies..."),
    out("added 28 packages in 7s"),
    out("Detected Next.js version: 15.1.0"),
    out('Running "npm run build"'),
    out(`> ${options.packageName}@${options.packageVersion} build`),
    out("> next build"),
    out("   ▲ Next.js 15.1.0"),
    out("   Creating an optimized production build ..."),
  );
  if (options.failure) {
    for (const text of options.failure) lines.push({ text, type: "stderr" });
    lines.push({ text: `Error: ${BUILD_FAILED_MESSAGE}`, type: "stderr", level: "error" });
    return lines;
  }
  lines.push(
    out(" ✓ Compiled successfully"),
    out("   Linting and checking validity of types ..."),
    out("   Collecting page data ..."),
    out(" ✓ Generating static pages (4/4)"),
    out("   Finalizing page optimization ..."),
    out("Route (app)                              Size     First Load JS"),
    out("┌ ○ /                                    5.4 kB          111 kB"),
    out("└ ○ /_not-found                          979 B           106 kB"),
    out("○  (Static)  prerendered as static content"),
    out("Build Completed in /vercel/output [31s]"),
    out("Deploying outputs..."),
    out("Deployment completed"),
  );
  return lines;
}
