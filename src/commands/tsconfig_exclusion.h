#pragma once
// Keeps a folder out of TypeScript compilation by a textual edit of the
// project's tsconfig.json: the quoted folder name becomes the first element of
// an existing "exclude" list; everything else stays byte for byte.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "commands/ignore_file_update.h"

namespace velarto {

// The edited text, or nothing when the file must stay as it is (the name is
// already quoted somewhere, or there is no "exclude" list to extend).
std::optional<std::string> tsconfig_with_exclusion(std::string_view text, std::string_view folder_name);

// Applies the edit to `tsconfig.json` in `project`. Best effort: an unreadable
// or missing file, or a failed write, changes nothing and is not reported
// (Unchanged). A linked tsconfig.json is never written through (LeftLink).
FileEdit exclude_from_tsconfig(const std::filesystem::path& project, std::string_view folder_name,
                               FileIdentity& files = default_file_identity());

}  // namespace velarto
