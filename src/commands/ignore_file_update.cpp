/*
 * Adds a commented line to an ignore file by appending to it. update_ignore_file first turns away
 * links, then reads the whole text and asks ignore_block_suffix for the missing bytes. An empty
 * suffix means the line is already there, and the file is not opened for writing.
 */
#include "commands/ignore_file_update.h"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>

#include "commands/unicode_text.h"
#include "core/utf8_path.h"

namespace velarto {

namespace {

// Strips only the ends: "/a/b//" becomes "a/b".
std::string_view strip_slashes(std::string_view s) {
  while (!s.empty() && s.front() == '/') s.remove_prefix(1);
  while (!s.empty() && s.back() == '/') s.remove_suffix(1);
  return s;
}

std::string update_failure(const std::filesystem::path& file, const std::string& error) {
  return "Não consegui atualizar " + utf8_text(file) + ": " + error;
}

std::string errno_text(int code) { return std::error_code(code, std::generic_category()).message(); }

}  // namespace

bool ignore_line_present(std::string_view text, std::string_view line) {
  const std::string_view wanted = strip_slashes(line);
  std::size_t start = 0;
  // The bound includes text.size(), so the piece after a final newline, or an empty text, is still
  // looked at as an empty line.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    std::string_view piece = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // Lines are split at '\n', so a CRLF file leaves a '\r' on each piece.
    if (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
    if (strip_slashes(trim_unicode_whitespace(piece)) == wanted) return true;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return false;
}

std::string ignore_block_suffix(std::string_view text, std::string_view comment, std::string_view line) {
  if (ignore_line_present(text, line)) return {};
  std::string suffix;
  // After "a\n" one newline makes the blank line; after "a" the first newline ends that line and
  // the second makes the blank one.
  if (!text.empty()) suffix = text.back() == '\n' ? "\n" : "\n\n";
  suffix += "# ";
  suffix += comment;
  suffix += '\n';
  suffix += line;
  suffix += '\n';
  return suffix;
}

bool is_link_or_unreadable(const std::filesystem::path& file, FileIdentity& files) {
  std::error_code ec;
  // symlink_status does not follow links, so a dangling link is not taken for a missing file.
  const bool missing = std::filesystem::symlink_status(file, ec).type() == std::filesystem::file_type::not_found;
  auto link = files.is_link(file);
  // std::filesystem may miss some kinds of link (junctions), so the platform is asked either way.
  if (missing) return link && *link;
  // For something that exists, a failed link query counts as a link, so callers leave it alone.
  return !link || *link;
}

Result<FileEdit> update_ignore_file(const std::filesystem::path& file, std::string_view comment, std::string_view line,
                                    FileIdentity& files) {
  // A link (a cloned repository can hold one) would carry the block elsewhere, or
  // create the file it names when dangling.
  if (is_link_or_unreadable(file, files)) return FileEdit::LeftLink;
  std::string text;
  std::error_code ec;
  const auto status = std::filesystem::status(file, ec);
  if (status.type() != std::filesystem::file_type::not_found) {
    // Only a missing file counts as empty; one we cannot read must not be overwritten.
    if (ec) return fail(update_failure(file, ec.message()));
    // Checked before opening, since some systems let a stream open a directory and fail only on
    // reading.
    if (std::filesystem::is_directory(status))
      return fail(update_failure(file, std::make_error_code(std::errc::is_a_directory).message()));
    // Streams report no error code, so errno is cleared first; if it stays 0, a general code
    // stands in.
    errno = 0;
    std::ifstream in(file, std::ios::binary);
    if (!in) return fail(update_failure(file, errno_text(errno ? errno : EACCES)));
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) return fail(update_failure(file, errno_text(errno ? errno : EIO)));
  }
  const std::string suffix = ignore_block_suffix(text, comment, line);
  if (suffix.empty()) return FileEdit::Unchanged;
  // Appending rather than rewriting: a failed write cannot cut the file short.
  errno = 0;
  std::ofstream out(file, std::ios::binary | std::ios::app);
  if (!out) return fail(update_failure(file, errno_text(errno ? errno : EACCES)));
  out.write(suffix.data(), static_cast<std::streamsize>(suffix.size()));
  // Pushes the buffered bytes out now, because an error met in the destructor would go unseen.
  out.flush();
  if (!out) return fail(update_failure(file, errno_text(errno ? errno : EIO)));
  return FileEdit::Edited;
}

}  // namespace velarto
