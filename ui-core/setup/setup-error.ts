// A setup action (install, login, logout) that failed: a finished Portuguese
// sentence for the user and, when a tool said something, its output for support.
export class SetupError extends Error {
  override readonly name = "SetupError";
  /** Technical details; absent when there is nothing to show. */
  readonly details?: string;
  /** A command the user can run in a terminal to do it by hand; absent when there is none. */
  readonly command?: string;

  constructor(message: string, details?: string, command?: string) {
    super(message);
    // Empty details would only open an empty "Detalhes técnicos" block.
    if (details !== undefined && details.trim() !== "") this.details = details;
    if (command !== undefined && command !== "") this.command = command;
  }
}
