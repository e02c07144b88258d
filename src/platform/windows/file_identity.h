#pragma once
// How a path looks to the file system: its canonical form (links followed,
// names in the file system's own case) and whether an item is a link.
#include <filesystem>
#include <string>
#include <string_view>

#include "core/platform.h"
#include "core/result.h"
#include "platform/windows/win32.h"

namespace velarto::windows {

// Removes a leading extended-length prefix: "\\?\C:\x" becomes "C:\x" and
// "\\?\UNC\server\share" becomes "\\server\share".
std::wstring without_extended_prefix(std::wstring_view path);

// The path as the file system resolves it (GetFinalPathNameByHandleW), with
// links followed, every name in its stored case and no extended-length
// prefix. Fails with the system's description when the item cannot be opened.
Result<std::filesystem::path> canonical_path(const std::filesystem::path& path);

// A symbolic link or a junction: a reparse point whose tag is of the
// name-surrogate kind. Other reparse points (cloud placeholders, deduplicated
// files) are ordinary files and folders.
bool is_name_surrogate(DWORD attributes, DWORD reparse_tag);

// Whether the item itself (not what it points to) is a link or junction.
// Fails with the system's description when it cannot be read.
Result<bool> is_link(const std::filesystem::path& path);

// The two above behind the core's interface.
class Win32FileIdentity final : public FileIdentity {
 public:
  Result<std::filesystem::path> canonical(const std::filesystem::path& path) override { return canonical_path(path); }
  Result<bool> is_link(const std::filesystem::path& path) override { return windows::is_link(path); }
  using FileIdentity::is_link;
};

}  // namespace velarto::windows
