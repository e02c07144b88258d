/*
 * Locates the host's data folder below the user's data directory, without creating it, and flushes
 * a finished file to disk.
 */
#include "platform/linux/commands/app_data_folder.h"

#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/config.h"

namespace velarto::linux_backend {

Result<std::filesystem::path> XdgAppDataFolder::path() {
  const char* base = g_get_user_data_dir();
  if (!base || !*base) return fail("a pasta de dados do usuário não está definida");
  return std::filesystem::path(base) / std::string(config::kAppIdentifier);
}

Result<void> XdgAppDataFolder::sync_file(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(std::strerror(errno));
  int result;
  // A signal can interrupt fsync, so EINTR alone repeats the call.
  do result = ::fsync(fd);
  while (result != 0 && errno == EINTR);
  // Saved first because close may overwrite errno.
  const int error = errno;
  ::close(fd);
  if (result != 0) return fail(std::strerror(error));
  return {};
}

}  // namespace velarto::linux_backend
