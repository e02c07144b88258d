import { Bot, GitBranch, Hexagon, SquareTerminal, Triangle, UserRound } from "lucide-preact";
import type { LucideIcon } from "lucide-preact";
import type { RequirementId } from "../ui-core/setup/requirements";

/** The icon shown beside each requirement of the computer's preparation. */
export const REQUIREMENT_ICONS = {
  node: Hexagon,
  git: GitBranch,
  gh: SquareTerminal,
  "github-auth": UserRound,
  vercel: Triangle,
  "vercel-auth": UserRound,
  claude: Bot,
} as const satisfies Record<RequirementId, LucideIcon>;
