/*
 * Reads PATH from the machine file, the user's environment.d folder and the process's own
 * environment, and can replace the last of these. Files are parsed line by line with
 * path_assignment and read again on each call, so edits show up without a restart. The user's
 * value starts from the machine's and grows through expand_path_reference. A source whose final
 * text is not valid UTF-8 answers with an empty string.
 */
#include "platform/linux/commands/linux_path_sources.h"

#include <glib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <system_error>
#include <vector>

#include "commands/unicode_text.h"

namespace velarto::linux_backend {

namespace fs = std::filesystem;

namespace {

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

bool is_name_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Every PATH assignment of a file, in order; an unreadable file gives none.
std::vector<std::string> path_assignments(const fs::path& file) {
  std::vector<std::string> found;
  std::ifstream in(file, std::ios::binary);
  std::string line;
  while (in && std::getline(in, line))
    if (auto value = path_assignment(line)) found.push_back(std::move(*value));
  return found;
}

std::string valid_or_empty(std::string text) { return is_valid_utf8(text) ? text : std::string(); }

}  // namespace

// Returns the value with its references still unexpanded: export PATH="/a:$PATH" gives /a:$PATH. A
// line for another name, such as MYPATH=, gives nothing.
std::optional<std::string> path_assignment(std::string_view line) {
  line = trim_blanks(line);
  if (line.starts_with("export ")) line = trim_blanks(line.substr(7));
  if (!line.starts_with("PATH=")) return std::nullopt;
  std::string_view value = trim_blanks(line.substr(5));
  // A lone quote is both front and back, so the size check keeps it from being taken for a pair.
  // Quotes that do not match stay in the value.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  return std::string(value);
}

// With current "/usr/bin", "/opt/bin:$PATH" becomes "/opt/bin:/usr/bin", while "$PATHS" stays as
// it is because a name character follows. Inserted text is not scanned again, so a reference
// inside current is not expanded.
std::string expand_path_reference(std::string_view value, std::string_view current) {
  std::string out;
  std::size_t at = 0;
  while (at < value.size()) {
    if (value.substr(at).starts_with("${PATH}")) {
      out.append(current);
      at += 7;
    } else if (value.substr(at).starts_with("$PATH") && (at + 5 == value.size() || !is_name_char(value[at + 5]))) {
      out.append(current);
      at += 5;
    } else {
      out += value[at++];
    }
  }
  return out;
}

LinuxPathSources::LinuxPathSources(fs::path machine_file, fs::path user_folder)
    : machine_file_(std::move(machine_file)), user_folder_(std::move(user_folder)) {}

LinuxPathSources LinuxPathSources::for_current_user() {
  // The end-to-end tests point the machine source at a file of their own, so that a
  // refresh cannot bring the real tools of the test machine into view.
  const char* machine = std::getenv("VELARTO_MACHINE_ENVIRONMENT");
  return LinuxPathSources(machine && *machine ? machine : "/etc/environment",
                          fs::path(g_get_user_config_dir()) / "environment.d");
}

std::string LinuxPathSources::machine() {
  auto values = path_assignments(machine_file_);
  // The last assignment in the file wins, and references in it are left as written.
  return values.empty() ? std::string() : valid_or_empty(values.back());
}

std::string LinuxPathSources::user() {
  std::vector<fs::path> files;
  std::error_code ec;
  // A missing folder sets ec at once, so the loop does not run and no files are found.
  for (fs::directory_iterator it(user_folder_, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().extension() == ".conf" && it->is_regular_file(ec)) files.push_back(it->path());
  // A directory listing comes in no particular order, but each file's $PATH stands for the result
  // of those before it, so the order by name decides the outcome.
  std::sort(files.begin(), files.end(),
            [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });
  std::string current = machine();
  bool assigned = false;
  for (const fs::path& file : files) {
    for (const std::string& value : path_assignments(file)) {
      current = expand_path_reference(value, current);
      assigned = true;
    }
  }
  // Without the flag, a user with no assignment of their own would be reported as having the
  // machine's PATH.
  return assigned ? valid_or_empty(current) : std::string();
}

std::string LinuxPathSources::process() {
  const char* path = std::getenv("PATH");
  return path ? valid_or_empty(path) : std::string();
}

std::optional<std::string> LinuxPathSources::variable(std::string_view name) {
  // A string_view need not end in a null character, which getenv requires, hence the copy.
  const char* value = std::getenv(std::string(name).c_str());
  if (!value || !is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

Result<void> LinuxPathSources::set_process_path(const std::string& text) {
  // setenv takes a C string and would silently cut the text at the first null character.
  if (text.find('\0') != std::string::npos) return fail("PATH com caractere nulo");
  // setenv swaps in a new entry without freeing the old one, so a lookup running
  // on a worker at this moment reads either the whole old PATH or the whole new.
  if (setenv("PATH", text.c_str(), 1) != 0) return fail(std::error_code(errno, std::generic_category()).message());
  return {};
}

}  // namespace velarto::linux_backend
