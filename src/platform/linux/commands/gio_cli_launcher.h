#pragma once
// Command-line children for the host's own commands, through GSubprocess.
#include "commands/cli_launcher.h"

namespace velarto::linux_backend {

class GioCliLauncher final : public CliLauncher {
 public:
  // Looks `program` up in the PATH the host has right now (a refresh may have
  // changed it) and starts it with three pipes.
  Result<std::unique_ptr<CliChild>> start(const std::string& program, const std::vector<std::string>& args,
                                          const std::string& cwd, const EnvMap& extra_env) override;
};

}  // namespace velarto::linux_backend
