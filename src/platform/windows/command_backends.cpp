/*
 * Gathers the Windows implementations the application commands work through into one
 * CommandBackends, adding the runtime and folders that the caller owns.
 */
#include "platform/windows/command_backends.h"

#include "platform/windows/cli_launcher.h"
#include "platform/windows/file_identity.h"
#include "platform/windows/known_folders.h"
#include "platform/windows/recycle_bin.h"
#include "platform/windows/registry_path_sources.h"

namespace velarto::windows {

CommandBackends make_windows_command_backends(Runtime* runtime, KnownFolders* folders) {
  // Static because the result carries only their addresses, which must outlast this call; the
  // first call builds them and later calls share the same objects.
  static Win32CliLauncher launcher;
  static RegistryPathSources path_sources = RegistryPathSources::for_current_user();
  static Win32FileIdentity files;
  static ShellRecycleBin trash;
  static LocalAppDataFolder app_data;
  // Designated initializers must follow the order in which CommandBackends declares its fields.
  return CommandBackends{.runtime = runtime,
                         .folders = folders,
                         .files = &files,
                         .cli = &launcher,
                         .path_sources = &path_sources,
                         .vercel_candidates = vercel_cli_candidates(),
                         .system = SystemFacts{.os = "windows", .distribution = ""},
                         .trash = &trash,
                         .app_data = &app_data};
}

}  // namespace velarto::windows
