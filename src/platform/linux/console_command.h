#pragma once
// The command line that opens a terminal running Claude Code.
#include <string>
#include <vector>

#include "core/capability.h"

namespace velarto::linux_backend {

std::vector<std::string> console_command(const capability::ConsoleRequest& console);

}  // namespace velarto::linux_backend
