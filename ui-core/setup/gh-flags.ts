// Which flags of `gh auth login`, `gh auth logout` and `gh repo delete` the installed gh
// knows. Users have every release from Debian's 2.23 (and older) to the current one, and an
// older gh refuses a flag it does not know before doing anything, so the app passes only what
// the release lists.
import { combinedOutput } from "../classify";
import { launchedAs, runTool } from "../runner";
import { GH_COMMANDS, type GhHelpCommand } from "../tool-commands";
import { CHECK_TIMEOUT_MS, firstNonEmptyLine } from "./requirements";

/** What every release the app supports knows; used when the help text cannot be read. */
export const OLDEST_GH_FLAGS: Readonly<Record<GhHelpCommand, ReadonlySet<string>>> = {
  login: new Set(["git-protocol", "hostname", "scopes", "web", "with-token"]),
  logout: new Set(["hostname"]),
  "repo-delete": new Set(["confirm"]),
};

/** A help text read right lists these; without them it is not the command's help. */
const EXPECTED_FLAG: Readonly<Record<GhHelpCommand, (flags: ReadonlySet<string>) => boolean>> = {
  login: (flags) => flags.has("hostname"),
  logout: (flags) => flags.has("hostname"),
  "repo-delete": (flags) => flags.has("yes") || flags.has("confirm"),
};

const HELP_COMMANDS: Readonly<Record<GhHelpCommand, () => string[]>> = {
  login: () => GH_COMMANDS.authHelp("login"),
  logout: () => GH_COMMANDS.authHelp("logout"),
  "repo-delete": () => GH_COMMANDS.repoDeleteHelp(),
};

// A flag line of a help text: "  -c, --clipboard   Copy …" or "      --skip-ssh-key   Skip …".
// Examples ("  $ gh auth login --with-token") and prose never start this way.
const FLAG_LINE = /^\s+(?:-[A-Za-z0-9], )?--([a-z0-9][a-z0-9-]*)/;

/** The long flag names that a `--help` text lists. */
export function helpFlags(help: string): ReadonlySet<string> {
  const flags = new Set<string>();
  for (const line of help.split(/\r?\n/)) {
    const match = FLAG_LINE.exec(line);
    if (match) flags.add(match[1]);
  }
  return flags;
}

// Executable, version and command → flags; lives as long as the page. A gh updated meanwhile
// reports another version and is asked again.
const remembered = new Map<string, ReadonlySet<string>>();

/** Forgets what was learnt. Tests only. */
export function resetGhFlags(): void {
  remembered.clear();
}

/** The flags the installed gh knows for `gh auth <command>` or `gh repo delete`. Never fails. */
export async function ghAuthFlags(command: GhHelpCommand): Promise<ReadonlySet<string>> {
  const version = await runTool("gh", GH_COMMANDS.version(), null, { timeoutMs: CHECK_TIMEOUT_MS });
  const release = version.success ? firstNonEmptyLine(version.stdout) : undefined;
  const key = release && `${launchedAs("gh") ?? "gh"}\n${release}\n${command}`;
  const known = key ? remembered.get(key) : undefined;
  if (known) return known;
  const help = await runTool("gh", HELP_COMMANDS[command](), null, {
    timeoutMs: CHECK_TIMEOUT_MS,
  });
  const flags = help.success ? helpFlags(combinedOutput(help)) : new Set<string>();
  // A help text without the basic flags was not read right: fall back to what all releases know.
  if (!EXPECTED_FLAG[command](flags)) {
    return OLDEST_GH_FLAGS[command];
  }
  if (key) remembered.set(key, flags);
  return flags;
}
