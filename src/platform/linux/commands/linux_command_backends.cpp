#include "platform/linux/commands/linux_command_backends.h"

#include "core/std_file_identity.h"
#include "platform/linux/commands/gio_cli_launcher.h"
#include "platform/linux/commands/linux_path_sources.h"

namespace velarto::linux_backend {

CommandBackends make_linux_command_backends(Runtime* runtime, KnownFolders* folders) {
  // Never destroyed: a worker may still use them while the process ends.
  static auto* launcher = new GioCliLauncher();
  static auto* path_sources = new LinuxPathSources(LinuxPathSources::for_current_user());
  static auto* files = new StdFileIdentity();
  return CommandBackends{.runtime = runtime,
                         .folders = folders,
                         .files = files,
                         .cli = launcher,
                         .path_sources = path_sources,
                         .vercel_candidates = vercel_cli_candidates()};
}

}  // namespace velarto::linux_backend
