/*
 * Makes ~/.local usable as npm's prefix by creating its bin folder and, when neither the user's
 * nor the machine's PATH names that folder, adding it through a file in environment.d.
 * prepare_npm_prefix drives this: it reads the current file, has user_path_file_with compose the
 * new text, and replaces the file by a rename. Nothing is written when the folder is already
 * named, so repeated calls leave the file as it is.
 */
#include "platform/linux/commands/user_programs.h"

#include <glib.h>

#include <fstream>
#include <sstream>
#include <system_error>

#include "commands/path_refresh.h"
#include "core/utf8_path.h"

namespace velarto::linux_backend {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kHeader = "# Pastas de programas do usuário acrescentadas pelo Velarto Hub.\n";

// Whether a PATH list names the folder, spelt as the PATH merge compares folders.
bool names_folder(std::string_view list, std::string_view folder) {
  // The folder and each entry become keys through the same function, so two spellings that share a
  // key match; comparing the raw text would add such a folder twice.
  const std::string key = path_duplicate_key(folder, PathStyle::Posix);
  const char separator = path_list_separator(PathStyle::Posix);
  std::size_t at = 0;
  while (at <= list.size()) {
    std::size_t end = list.find(separator, at);
    if (end == std::string_view::npos) end = list.size();
    if (path_duplicate_key(list.substr(at, end - at), PathStyle::Posix) == key) return true;
    at = end + 1;
  }
  return false;
}

// A missing or unreadable file gives an empty text, which user_path_file_with treats as nothing
// added yet.
std::string read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace

std::optional<std::string> user_path_file_with(std::string_view existing, std::string_view folder) {
  // Only our own assignment is kept: "${PATH}" followed by the folders we added.
  std::string added;
  std::istringstream lines{std::string(existing)};
  std::string line;
  while (std::getline(lines, line)) {
    auto value = path_assignment(line);
    // "${PATH}" is seven characters, so the rest keeps its leading ":": "${PATH}:/a" gives ":/a",
    // and adding /b then writes "PATH=${PATH}:/a:/b". With several such lines the last one wins.
    if (value && value->starts_with("${PATH}")) added = value->substr(7);
  }
  if (names_folder(added, folder)) return std::nullopt;
  return std::string(kHeader) + "PATH=${PATH}" + added + ":" + std::string(folder) + "\n";
}

LinuxUserPrograms::LinuxUserPrograms(fs::path home, fs::path user_path_folder, LinuxPathSources* sources)
    : home_(std::move(home)), user_path_folder_(std::move(user_path_folder)), sources_(sources) {}

LinuxUserPrograms LinuxUserPrograms::for_current_user(LinuxPathSources* sources) {
  return LinuxUserPrograms(g_get_home_dir(), fs::path(g_get_user_config_dir()) / "environment.d", sources);
}

Result<std::string> LinuxUserPrograms::prepare_npm_prefix() {
  if (home_.empty() || !home_.is_absolute()) return fail("Não encontrei a pasta pessoal do usuário.");
  const fs::path prefix = home_ / ".local";
  const fs::path bin = prefix / "bin";
  std::error_code ec;
  fs::create_directories(bin, ec);
  if (ec || !fs::is_directory(bin)) return fail("Não foi possível criar a pasta " + utf8_text(bin) + ".");
  const std::string folder = utf8_text(bin);
  // A folder with ":" or a line break cannot be written into a PATH line.
  if (folder.find_first_of(":\n\r") != std::string::npos)
    return fail("A pasta pessoal tem um nome que o PATH não aceita: " + folder);
  if (sources_ && (names_folder(sources_->user(), folder) || names_folder(sources_->machine(), folder)))
    return utf8_text(prefix);
  const fs::path file = user_path_folder_ / kUserPathFileName;
  auto text = user_path_file_with(read_text(file), folder);
  if (!text) return utf8_text(prefix);
  // The error code is not looked at here: without the folder the stream below cannot open, and the
  // check after the write reports it.
  fs::create_directories(user_path_folder_, ec);
  // Written beside and renamed, so a session starting now reads the old file or the new one.
  const fs::path partial = file.string() + ".novo";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << *text;
    if (!out) return fail("Não foi possível gravar " + utf8_text(file) + ".");
  }
  fs::rename(partial, file, ec);
  if (ec) {
    fs::remove(partial, ec);
    return fail("Não foi possível gravar " + utf8_text(file) + ".");
  }
  return utf8_text(prefix);
}

}  // namespace velarto::linux_backend
