#include "platform/windows/known_folders.h"

// clang-format off
#include "platform/windows/win32.h"
#include <knownfolders.h>
#include <shlobj.h>
// clang-format on

#include "platform/windows/wide_text.h"

namespace velarto::windows {

Result<std::filesystem::path> ShellKnownFolders::documents() {
  PWSTR folder = nullptr;
  const HRESULT result = SHGetKnownFolderPath(FOLDERID_Documents, KF_FLAG_DEFAULT, nullptr, &folder);
  if (FAILED(result)) {
    if (folder) CoTaskMemFree(folder);
    return fail(hresult_text(result));
  }
  std::filesystem::path path(folder);
  CoTaskMemFree(folder);
  return path;
}

}  // namespace velarto::windows
