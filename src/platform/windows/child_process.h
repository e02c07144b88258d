#pragma once
// Starting one child: the program found by its bare name, its command line
// built by the rules of its kind, the environment taken in one snapshot (so
// the PATH searched is the PATH inherited), no console window, and only the
// child's own ends of its pipes inherited.
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "core/platform.h"
#include "core/result.h"
#include "platform/windows/unique_handle.h"

namespace velarto::windows {

struct ChildRequest {
  std::string program;  // a bare name: "git", "npm.cmd", "vercel.exe", "cmd"
  std::vector<std::string> args;
  std::optional<std::string> cwd;
  EnvMap extra_env;
  // A console that lives on its own: arguments quoted for cmd's start
  // command, no pipes, and no console window for the interpreter that runs it.
  bool console = false;
};

struct StartedChild {
  UniqueHandle process;
  UniqueHandle job;  // the child and every process it starts, for ending them together
  UniqueHandle stdin_write;
  UniqueHandle stdout_read;
  UniqueHandle stderr_read;
};

// Why a child did not start. A refused argument is the caller's text that no
// quoting carries safely to the program (a batch launcher's %, a line break):
// the program exists, so it must not read as one that is missing.
struct StartFailure {
  bool argument_refused = false;
  std::string reason;  // the reason alone; the caller names the program
};

std::expected<StartedChild, StartFailure> start_child(const ChildRequest& request);

// Reads a pipe to its end. A pipe whose writer went away is an ordinary end.
Result<std::string> read_to_end(HANDLE pipe);

// Writes every byte, retrying partial writes.
Result<void> write_all(HANDLE pipe, std::string_view bytes);

}  // namespace velarto::windows
