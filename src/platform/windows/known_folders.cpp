/*
 * Asks the shell for the Documents and local application data folders and turns each answer into a
 * path, or into the shell's error text.
 */
#include "platform/windows/known_folders.h"

// clang-format off
#include "platform/windows/win32.h"
#include <knownfolders.h>
#include <shlobj.h>
// clang-format on

#include "platform/windows/wide_text.h"

namespace velarto::windows {

namespace {

Result<std::filesystem::path> known_folder(REFKNOWNFOLDERID id) {
  PWSTR folder = nullptr;
  const HRESULT result = SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &folder);
  if (FAILED(result)) {
    // The shell allocates this buffer, so it is freed on failure and success alike.
    if (folder) CoTaskMemFree(folder);
    return fail(hresult_text(result));
  }
  // Copies the text, so the buffer can go.
  std::filesystem::path path(folder);
  CoTaskMemFree(folder);
  return path;
}

}  // namespace

Result<std::filesystem::path> ShellKnownFolders::documents() { return known_folder(FOLDERID_Documents); }

Result<std::filesystem::path> local_app_data() { return known_folder(FOLDERID_LocalAppData); }

}  // namespace velarto::windows
