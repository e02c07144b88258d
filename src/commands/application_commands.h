#pragma once
// The three commands the host implements itself: import_legacy_files,
// vercel_env_add and refresh_path.
#include <string>
#include <vector>

#include "commands/cli_launcher.h"
#include "commands/path_refresh.h"
#include "core/bridge.h"
#include "core/platform.h"

namespace velarto {

// What the commands need from the platform. Every pointer must outlive the
// dispatcher.
struct CommandBackends {
  Runtime* runtime = nullptr;
  KnownFolders* folders = nullptr;
  FileIdentity* files = nullptr;  // the std::filesystem one when not set
  CliLauncher* cli = nullptr;
  PathSources* path_sources = nullptr;
  // The Vercel CLI's names, tried in order.
  std::vector<std::string> vercel_candidates;
};

// Handlers run on the main thread; import and Vercel work moves to a blocking
// worker and the answer comes back through the main loop.
void register_application_commands(Dispatcher& dispatcher, const CommandBackends& backends);

}  // namespace velarto
