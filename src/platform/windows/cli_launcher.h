#pragma once
// Command-line children for the host's own commands (the Vercel CLI).
#include "commands/cli_launcher.h"

namespace velarto::windows {

class Win32CliLauncher final : public CliLauncher {
 public:
  // Finds `program` by its bare name (host folder, Windows folders, then the
  // PATH the host has right now) and starts it with three pipes and no
  // console window; a ".cmd" launcher runs through cmd with every argument
  // quoted so that it cannot start another command.
  Result<std::unique_ptr<CliChild>> start(const std::string& program, const std::vector<std::string>& args,
                                          const std::string& cwd, const EnvMap& extra_env) override;
};

}  // namespace velarto::windows
