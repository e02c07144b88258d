#pragma once
// Keeps a folder listed in a project's ignore files (.gitignore, .vercelignore):
// a commented block is added once, never twice, and never at the cost of what
// the file already holds.
#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.h"
#include "core/std_file_identity.h"

namespace velarto {

// True when some line, trimmed and stripped of slashes at both ends, equals
// `line` stripped the same way (so "/x", "x/" and " /x/ " all name "x/").
bool ignore_line_present(std::string_view text, std::string_view line);

// What must be appended to `text` to add the block: a separating blank line
// when the file has content, then "# comment", then the line. Empty when the
// line is already present.
std::string ignore_block_suffix(std::string_view text, std::string_view comment, std::string_view line);

// What an edit of a project file did.
enum class FileEdit {
  Edited,     // written
  Unchanged,  // nothing to do
  LeftLink,   // the file is a link (a dangling one included): never written through
};

// Adds the block to `file` (a missing file counts as empty). The block is
// appended to the bytes already there, so a file that is not valid UTF-8 keeps
// every byte. A linked file is left alone. Fails with
// "Não consegui atualizar {path}: {error}".
Result<FileEdit> update_ignore_file(const std::filesystem::path& file, std::string_view comment, std::string_view line,
                                    FileIdentity& files = default_file_identity());

// True when `file` is a link (dangling or not), or cannot be told apart from one.
// A missing file is not.
bool is_link_or_unreadable(const std::filesystem::path& file, FileIdentity& files);

}  // namespace velarto
