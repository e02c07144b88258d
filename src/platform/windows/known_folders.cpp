/*
 * Looks up the user's folders through the shell, derives the application's data folder from one of
 * them, and flushes files to disk; system failures come back as error text.
 */
#include "platform/windows/known_folders.h"

// clang-format off
#include "platform/windows/win32.h"
#include <knownfolders.h>
#include <shlobj.h>
// clang-format on

#include "core/config.h"
#include "platform/windows/wide_text.h"

namespace velarto::windows {

namespace {

Result<std::filesystem::path> known_folder(REFKNOWNFOLDERID id) {
  PWSTR folder = nullptr;
  const HRESULT result = SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &folder);
  if (FAILED(result)) {
    if (folder) CoTaskMemFree(folder);
    return fail(hresult_text(result));
  }
  // The path copies the text, so the shell's buffer can be freed before returning.
  std::filesystem::path path(folder);
  CoTaskMemFree(folder);
  return path;
}

}  // namespace

Result<std::filesystem::path> ShellKnownFolders::documents() { return known_folder(FOLDERID_Documents); }

Result<std::filesystem::path> local_app_data() { return known_folder(FOLDERID_LocalAppData); }

Result<std::filesystem::path> LocalAppDataFolder::path() {
  auto base = local_app_data();
  if (!base) return fail("a pasta de dados do aplicativo não foi encontrada: " + base.error());
  // Only composes the path; nothing here creates the folder.
  return *base / to_wide(config::kAppIdentifier);
}

Result<void> LocalAppDataFolder::sync_file(const std::filesystem::path& file) {
  // FlushFileBuffers needs write access; OPEN_EXISTING makes a missing file an error instead of
  // creating an empty one.
  HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return fail(system_error_text(GetLastError()));
  const BOOL flushed = FlushFileBuffers(handle);
  // Read before CloseHandle, which may overwrite the thread's last error.
  const DWORD error = GetLastError();
  CloseHandle(handle);
  if (!flushed) return fail(system_error_text(error));
  return {};
}

}  // namespace velarto::windows
