#include "platform/linux/commands/gio_trash.h"

#include <gio/gio.h>

namespace velarto::linux_backend {

Result<void> GioTrash::move_to_trash(const std::filesystem::path& item) {
  GFile* file = g_file_new_for_path(item.c_str());
  GError* error = nullptr;
  // GIO only ever renames into a trash folder; where none can be had it fails,
  // and nothing here falls back to deleting.
  const gboolean moved = g_file_trash(file, nullptr, &error);
  g_object_unref(file);
  if (moved) return {};
  std::string reason = "o sistema não explicou o motivo";
  if (error) {
    reason = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED) ? "o disco onde ela está não tem lixeira"
                                                                          : std::string(error->message);
    g_error_free(error);
  }
  return fail(reason);
}

}  // namespace velarto::linux_backend
