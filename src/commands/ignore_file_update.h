#pragma once
// Keeps a folder listed in a project's ignore files (.gitignore, .vercelignore):
// a commented block is added once, never twice, and never at the cost of what
// the file already holds.
#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.h"

namespace velarto {

// True when some line, trimmed and stripped of slashes at both ends, equals
// `line` stripped the same way (so "/x", "x/" and " /x/ " all name "x/").
bool ignore_line_present(std::string_view text, std::string_view line);

// What must be appended to `text` to add the block: a separating blank line
// when the file has content, then "# comment", then the line. Empty when the
// line is already present.
std::string ignore_block_suffix(std::string_view text, std::string_view comment, std::string_view line);

// Adds the block to `file` (a missing file counts as empty). The block is
// appended to the bytes already there, so a file that is not valid UTF-8 keeps
// every byte. Fails with "Não consegui atualizar {path}: {error}".
Result<void> update_ignore_file(const std::filesystem::path& file, std::string_view comment, std::string_view line);

}  // namespace velarto
