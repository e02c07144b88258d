/*
 * Finds the documents folder through GLib, treating an empty answer as unset; the path is returned
 * without checking that it exists or creating it.
 */
#include "platform/linux/known_folders.h"

#include <glib.h>

namespace velarto::linux_backend {

Result<std::filesystem::path> XdgKnownFolders::documents() {
  if (const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS); dir && *dir)
    return std::filesystem::path(dir);
  const char* home = g_get_home_dir();
  if (!home || !*home) return fail("a pasta pessoal do usuário não está definida");
  return std::filesystem::path(home) / "Documents";
}

}  // namespace velarto::linux_backend
