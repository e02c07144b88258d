#pragma once
// The commands the host implements itself: import_legacy_files,
// vercel_env_add, refresh_path, system_facts, use_user_npm_prefix,
// move_project_to_trash, read_project_list_copy and write_project_list_copy.
#include <string>
#include <vector>

#include "commands/cli_launcher.h"
#include "commands/path_refresh.h"
#include "commands/system_facts.h"
#include "core/bridge.h"
#include "core/platform.h"

namespace velarto {

// Where npm puts global programs when its own prefix belongs to the system
// (a normal user on Linux): a prefix in the user's home whose bin folder the
// user's PATH source names, so that later sessions find the programs too.
class UserPrograms {
 public:
  virtual ~UserPrograms() = default;
  // The prefix, its bin folder made and on the user's PATH source.
  virtual Result<std::string> prepare_npm_prefix() = 0;
};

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
  SystemFacts system;
  UserPrograms* user_programs = nullptr;  // none where npm's own prefix is the user's
  Trash* trash = nullptr;
  AppDataFolder* app_data = nullptr;
};

// Handlers run on the main thread; import, Vercel and trash work moves to a
// blocking worker and the answer comes back through the main loop. The project
// list copy is read and written on the main thread, so writes land in the order
// the page sent them.
void register_application_commands(Dispatcher& dispatcher, const CommandBackends& backends);

}  // namespace velarto
