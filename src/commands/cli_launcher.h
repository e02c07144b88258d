#pragma once
// Starting a command-line program with piped standard streams, for the host's
// own commands. The platform implements it; the core decides what to run.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform.h"
#include "core/result.h"

namespace velarto {

struct CliOutput {
  int exit_code = 0;            // non-zero also when the child did not exit normally
  std::string standard_output;  // raw bytes
  std::string standard_error;   // raw bytes
};

class CliChild {
 public:
  virtual ~CliChild() = default;
  // Writes every byte to the child's standard input, then closes it. Blocking.
  // The error is the system's description, never the bytes.
  virtual Result<void> write_all_and_close(std::string_view bytes) = 0;
  // Reads standard output and standard error to their ends at the same time,
  // then waits for the child to end. Blocking.
  virtual Result<CliOutput> read_all_and_wait() = 0;
};

class CliLauncher {
 public:
  virtual ~CliLauncher() = default;
  // Starts `program` (a bare name looked up in the host's current PATH) in
  // `cwd`, with the host's environment plus `extra_env`, without a console
  // window. The error is the reason alone (the caller names the program).
  virtual Result<std::unique_ptr<CliChild>> start(const std::string& program, const std::vector<std::string>& args,
                                                  const std::string& cwd, const EnvMap& extra_env) = 0;
};

}  // namespace velarto
