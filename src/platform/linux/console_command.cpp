#include "platform/linux/console_command.h"

namespace velarto::linux_backend {

std::vector<std::string> console_command(const capability::ConsoleRequest& console) {
  // Debian's terminal alternative takes -T title and -e program args. The shell
  // keeps the window open after claude ends; the prompt travels as "$1", never
  // as shell text.
  std::vector<std::string> argv{
      "x-terminal-emulator", "-T", "Claude Code", "-e", "sh", "-c", "claude \"$@\"; exec \"${SHELL:-/bin/sh}\"",
      "claude-code"};
  if (console.prompt) argv.push_back(*console.prompt);
  return argv;
}

}  // namespace velarto::linux_backend
