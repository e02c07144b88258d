/*
 * Asks the file system what a path leads to and whether the item is itself a link. canonical_path
 * and is_link share open_for_metadata and differ in one flag: by default links are followed, while
 * FILE_FLAG_OPEN_REPARSE_POINT opens the link itself.
 */
#include "platform/windows/file_identity.h"

#include "platform/windows/wide_text.h"

namespace velarto::windows {

namespace {

// Opens an item for its metadata only; folders need backup semantics.
HANDLE open_for_metadata(const std::filesystem::path& path, DWORD extra_flags) {
  // Full sharing lets others read, write or delete the item while this handle is open.
  return CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | extra_flags, nullptr);
}

}  // namespace

std::wstring without_extended_prefix(std::wstring_view path) {
  // The longer prefix is tested first because the shorter one matches it too and would leave
  // "UNC\server\share".
  if (path.starts_with(LR"(\\?\UNC\)")) return LR"(\\)" + std::wstring(path.substr(8));
  if (path.starts_with(LR"(\\?\)")) return std::wstring(path.substr(4));
  return std::wstring(path);
}

Result<std::filesystem::path> canonical_path(const std::filesystem::path& path) {
  HANDLE handle = open_for_metadata(path, 0);
  if (handle == INVALID_HANDLE_VALUE) return fail(system_error_text(GetLastError()));
  std::wstring final_path(MAX_PATH, L'\0');
  DWORD length = 0;
  for (;;) {
    length = GetFinalPathNameByHandleW(handle, final_path.data(), static_cast<DWORD>(final_path.size()),
                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    // A length below the buffer size means success, with the NUL not counted; 0 means failure.
    if (length == 0 || length < final_path.size()) break;
    final_path.resize(length);  // the size needed, NUL included
  }
  // Saved before CloseHandle, which may overwrite the last error.
  const DWORD error = GetLastError();
  CloseHandle(handle);
  if (length == 0) return fail(system_error_text(error));
  final_path.resize(length);
  return std::filesystem::path(without_extended_prefix(final_path));
}

bool is_name_surrogate(DWORD attributes, DWORD reparse_tag) {
  // The tag has meaning only when the reparse attribute is set, so both are required.
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsReparseTagNameSurrogate(reparse_tag);
}

Result<bool> is_link(const std::filesystem::path& path) {
  HANDLE handle = open_for_metadata(path, FILE_FLAG_OPEN_REPARSE_POINT);
  if (handle == INVALID_HANDLE_VALUE) return fail(system_error_text(GetLastError()));
  FILE_ATTRIBUTE_TAG_INFO info{};
  const BOOL read = GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &info, sizeof info);
  const DWORD error = GetLastError();
  CloseHandle(handle);
  if (!read) return fail(system_error_text(error));
  return is_name_surrogate(info.FileAttributes, info.ReparseTag);
}

}  // namespace velarto::windows
