#pragma once
// The Linux pieces behind the application commands.
#include "commands/application_commands.h"

namespace velarto::linux_backend {

// The Vercel CLI's names on Linux, tried in order.
inline const std::vector<std::string>& vercel_cli_candidates() {
  static const std::vector<std::string> names{"vercel.cmd", "vercel"};
  return names;
}

// The launcher, the PATH sources, the file identity, the trash and the data
// folder live for the whole process.
CommandBackends make_linux_command_backends(Runtime* runtime, KnownFolders* folders);

}  // namespace velarto::linux_backend
