/*
 * Assembles the Linux backends that the application commands run on. The backend objects are built
 * on the first call and shared by later ones, while the system facts are worked out anew each time
 * from the os-release text. The runtime and folders pointers are passed through as given.
 */
#include "platform/linux/commands/linux_command_backends.h"

#include <fstream>
#include <sstream>

#include "core/std_file_identity.h"
#include "platform/linux/commands/app_data_folder.h"
#include "platform/linux/commands/gio_cli_launcher.h"
#include "platform/linux/commands/gio_trash.h"
#include "platform/linux/commands/linux_path_sources.h"
#include "platform/linux/commands/user_programs.h"

namespace velarto::linux_backend {

namespace {

SystemFacts linux_system_facts() {
  // The file every current distribution has, and its fallback.
  for (const char* file : {"/etc/os-release", "/usr/lib/os-release"}) {
    std::ifstream in(file);
    // The first file that opens decides, even if its text is empty; the fallback is tried only
    // when /etc/os-release cannot be opened.
    if (!in) continue;
    std::ostringstream text;
    text << in.rdbuf();
    return SystemFacts{.os = "linux", .distribution = distribution_family(text.str())};
  }
  return SystemFacts{.os = "linux", .distribution = "other"};
}

}  // namespace

CommandBackends make_linux_command_backends(Runtime* runtime, KnownFolders* folders) {
  // Never destroyed: a worker may still use them while the process ends.
  static auto* launcher = new GioCliLauncher();
  static auto* path_sources = new LinuxPathSources(LinuxPathSources::for_current_user());
  // Takes path_sources, so it must be initialised after it.
  static auto* user_programs = new LinuxUserPrograms(LinuxUserPrograms::for_current_user(path_sources));
  static auto* files = new StdFileIdentity();
  static auto* trash = new GioTrash();
  static auto* app_data = new XdgAppDataFolder();
  // Later calls may pass another runtime or folders, but the static pointers stay the same.
  return CommandBackends{.runtime = runtime,
                         .folders = folders,
                         .files = files,
                         .cli = launcher,
                         .path_sources = path_sources,
                         .vercel_candidates = vercel_cli_candidates(),
                         .system = linux_system_facts(),
                         .user_programs = user_programs,
                         .trash = trash,
                         .app_data = app_data};
}

}  // namespace velarto::linux_backend
