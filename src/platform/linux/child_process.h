#pragma once
// Starting one child through GSubprocess, for every caller (the process
// service and the host's own commands). One PATH rule: the program is looked
// up in the host's process PATH as it is now (a refresh may have changed it),
// and the child gets that same PATH, whatever `extra_env` says, so the program
// found and the programs it runs in turn come from the same folders.
#include <gio/gio.h>

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "core/platform.h"

namespace velarto::linux_backend {

struct ChildRequest {
  std::vector<std::string> argv;  // argv[0]: a bare name looked up in PATH
  std::optional<std::string> cwd;
  EnvMap extra_env;  // on top of the host's environment
  GSubprocessFlags flags = G_SUBPROCESS_FLAGS_NONE;
};

struct StartFailure {
  bool not_found = false;  // the program is not in PATH (else GLib could not start it)
  std::string reason;      // the reason alone; the caller names the program
};

// The started child (the caller owns the reference).
std::expected<GSubprocess*, StartFailure> start_child(const ChildRequest& request);

// Whether `program` is in the host's PATH as it is now.
bool on_path(const std::string& program);

}  // namespace velarto::linux_backend
