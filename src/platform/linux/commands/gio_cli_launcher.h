#pragma once
// Command-line children for the host's own commands, through GSubprocess.
#include "commands/cli_launcher.h"

namespace velarto::linux_backend {

class GioCliLauncher final : public CliLauncher {
 public:
  // Starts `program` with three pipes through start_child (child_process.h),
  // whose PATH rule it follows.
  Result<std::unique_ptr<CliChild>> start(const std::string& program, const std::vector<std::string>& args,
                                          const std::string& cwd, const EnvMap& extra_env) override;
};

}  // namespace velarto::linux_backend
