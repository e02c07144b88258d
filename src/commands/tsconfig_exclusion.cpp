/*
 * The configuration is edited as plain text, without a JSON parser, so comments and layout
 * survive. A pure function computes the new text, and the file function around it handles links,
 * reading and replacement. The new content is complete on disk under a temporary name before the
 * original is touched.
 */
#include "commands/tsconfig_exclusion.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "commands/unicode_text.h"

namespace velarto {

std::optional<std::string> tsconfig_with_exclusion(std::string_view text, std::string_view folder_name) {
  const std::string quoted = "\"" + std::string(folder_name) + "\"";
  if (text.find(quoted) != std::string_view::npos) return std::nullopt;
  const std::size_t key = text.find("\"exclude\"");
  if (key == std::string_view::npos) return std::nullopt;
  const std::size_t open = text.find('[', key);
  if (open == std::string_view::npos) return std::nullopt;
  std::size_t at = open + 1;
  while (std::size_t n = unicode_whitespace_length(text, at)) at += n;
  std::string insert = quoted;
  // A separator is needed only before an existing element. For folder "x", ["a"] becomes ["x",
  // "a"], while an empty [] becomes ["x"] with no trailing comma.
  if (at >= text.size() || text[at] != ']') insert += ", ";
  std::string out(text);
  out.insert(at, insert);
  return out;
}

FileEdit exclude_from_tsconfig(const std::filesystem::path& project, std::string_view folder_name,
                               FileIdentity& files) {
  const auto file = project / "tsconfig.json";
  // Checked before opening, since a stream would follow the link.
  if (is_link_or_unreadable(file, files)) return FileEdit::LeftLink;
  std::string text;
  {
    std::ifstream in(file, std::ios::binary);
    if (!in) return FileEdit::Unchanged;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Text that is not valid UTF-8 is left alone rather than rewritten.
    if (in.bad() || !is_valid_utf8(text)) return FileEdit::Unchanged;
  }
  auto edited = tsconfig_with_exclusion(text, folder_name);
  if (!edited) return FileEdit::Unchanged;
  // Written beside the file and renamed over it, so a failed write leaves the
  // old file whole.
  std::error_code ec;
  auto temporary = file;
  temporary += ".velarto-tmp";
  std::filesystem::remove(temporary, ec);  // a leftover, or a link someone left there: never written through
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(edited->data(), static_cast<std::streamsize>(edited->size()));
    // Flushed before the test so that errors in buffered writes show up; a failed open is caught
    // by the same test.
    out.flush();
    if (!out) {
      std::filesystem::remove(temporary, ec);
      return FileEdit::Unchanged;
    }
  }
  // The rename puts a new file in place of the old one, so the old permissions are copied first.
  // Failing to copy them does not stop the edit.
  const auto permissions = std::filesystem::status(file, ec).permissions();
  if (!ec) std::filesystem::permissions(temporary, permissions, ec);
  std::filesystem::rename(temporary, file, ec);
  // The original is still in place here, so only the temporary file needs removing.
  if (ec) {
    std::filesystem::remove(temporary, ec);
    return FileEdit::Unchanged;
  }
  return FileEdit::Edited;
}

}  // namespace velarto
