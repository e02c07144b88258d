#include "platform/linux/commands/linux_command_backends.h"

#include "core/std_file_identity.h"
#include "platform/linux/commands/gio_cli_launcher.h"
#include "platform/linux/commands/linux_path_sources.h"

namespace velarto::linux_backend {

CommandBackends make_linux_command_backends(Runtime* runtime, KnownFolders* folders) {
  static GioCliLauncher launcher;
  static LinuxPathSources path_sources = LinuxPathSources::for_current_user();
  static StdFileIdentity files;
  return CommandBackends{.runtime = runtime,
                         .folders = folders,
                         .files = &files,
                         .cli = &launcher,
                         .path_sources = &path_sources,
                         .vercel_candidates = vercel_cli_candidates()};
}

}  // namespace velarto::linux_backend
