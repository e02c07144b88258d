#include "../test_platform.h"

#include "platform/windows/file_identity.h"
#include "platform/windows/win32.h"

namespace velarto::testing {

FileIdentity& native_file_identity() {
  static windows::Win32FileIdentity identity;
  return identity;
}

// libstdc++ on mingw makes no links at all, so the system is asked directly;
// unprivileged creation needs developer mode, which tests cannot count on.
std::error_code make_link(const std::filesystem::path& target, const std::filesystem::path& link) {
  std::error_code ignored;
  DWORD flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
  if (std::filesystem::is_directory(target, ignored)) flags |= SYMBOLIC_LINK_FLAG_DIRECTORY;
  if (!CreateSymbolicLinkW(link.c_str(), target.c_str(), flags))
    return std::error_code(static_cast<int>(GetLastError()), std::system_category());
  // Wine 8 reports success and makes nothing.
  if (GetFileAttributesW(link.c_str()) == INVALID_FILE_ATTRIBUTES)
    return std::error_code(ERROR_NOT_SUPPORTED, std::system_category());
  return {};
}

}  // namespace velarto::testing
