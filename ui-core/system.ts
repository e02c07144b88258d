// Which system the page runs on, asked of the host once: the texts that name
// what happens on the computer (an installer, a password prompt) and the way
// programs are installed differ between Windows and Linux.
import { invoke } from "./host";

export type OsName = "windows" | "linux";
/** Linux distributions grouped by their package names and package manager. */
export type DistributionFamily = "debian" | "fedora" | "other";

export interface SystemFacts {
  readonly os: OsName;
  /** Null off Linux. */
  readonly distribution: DistributionFamily | null;
}

const WINDOWS: SystemFacts = { os: "windows", distribution: null };

let known: SystemFacts | null = null;
let asking: Promise<SystemFacts> | null = null;

function parsed(value: unknown): SystemFacts | null {
  if (typeof value !== "object" || value === null) return null;
  const { os, distribution } = value as Record<string, unknown>;
  if (os === "windows") return WINDOWS;
  if (os !== "linux") return null;
  const family =
    distribution === "debian" || distribution === "fedora" ? distribution : ("other" as const);
  return { os: "linux", distribution: family };
}

/** The system's facts; asked of the host the first time only. */
export function systemFacts(): Promise<SystemFacts> {
  if (known) return Promise.resolve(known);
  asking ??= invoke("system_facts")
    .then((value) => parsed(value))
    .catch(() => null)
    .then((facts) => {
      // Only a host that predates the question cannot answer it: those were Windows builds.
      known = facts ?? WINDOWS;
      return known;
    });
  return asking;
}

/** The facts once known, for views that render before the answer arrives. */
export function knownSystemFacts(): SystemFacts | null {
  return known;
}

/** Sets the facts (tests), or forgets them with null. */
export function setSystemFacts(facts: SystemFacts | null): void {
  known = facts;
  asking = null;
}
