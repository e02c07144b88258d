/*
 * Gives the shared tests their Linux pieces: the default file identity, and symbolic links whose
 * failure is returned, not thrown.
 */
#include "../test_platform.h"

#include "core/std_file_identity.h"

namespace velarto::testing {

FileIdentity& native_file_identity() { return default_file_identity(); }

std::error_code make_link(const std::filesystem::path& target, const std::filesystem::path& link) {
  std::error_code ec;
  std::filesystem::create_symlink(target, link, ec);
  return ec;
}

}  // namespace velarto::testing
