/*
 * Answers path questions through the error_code overloads of std::filesystem, so that a failure
 * comes back as a Result message and not as an exception.
 */
#include "core/std_file_identity.h"

#include <system_error>

namespace velarto {

namespace fs = std::filesystem;

Result<fs::path> StdFileIdentity::canonical(const fs::path& path) {
  std::error_code ec;
  fs::path out = fs::canonical(path, ec);
  if (ec) return fail(ec.message());
  return out;
}

Result<bool> StdFileIdentity::is_link(const fs::path& path) {
  std::error_code ec;
  // symlink_status looks at the item itself, where status would follow the link and describe its
  // target.
  const fs::file_status status = fs::symlink_status(path, ec);
  if (ec) return fail(ec.message());
  return fs::is_symlink(status);
}

Result<bool> StdFileIdentity::is_link(const fs::directory_entry& entry) {
  std::error_code ec;
  const bool link = entry.is_symlink(ec);
  if (ec) return fail(ec.message());
  return link;
}

FileIdentity& default_file_identity() {
  static StdFileIdentity identity;
  return identity;
}

}  // namespace velarto
