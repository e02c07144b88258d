#pragma once
// The Windows pieces behind the application commands.
#include "commands/application_commands.h"

namespace velarto::windows {

// The Vercel CLI's names, tried in order: the npm launcher, then a standalone executable.
inline const std::vector<std::string>& vercel_cli_candidates() {
  static const std::vector<std::string> names{"vercel.cmd", "vercel.exe"};
  return names;
}

// The launcher, the registry PATH sources, the file identity, the Recycle Bin
// and the data folder live for the whole process.
CommandBackends make_windows_command_backends(Runtime* runtime, KnownFolders* folders);

}  // namespace velarto::windows
