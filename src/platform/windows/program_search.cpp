/*
 * Turns a bare program name into a file to start, without ever depending on the current folder.
 * `program_file` checks the name and settles its extension and kind, `fixed_search_folders` and
 * `path_folders` supply absolute folders, and `find_program` takes the first match among the
 * folders it is given. The order of that list therefore decides which of two files with the same
 * name runs.
 */
#include "platform/windows/program_search.h"

#include <cwctype>

#include "platform/windows/win32.h"

namespace velarto::windows {

namespace fs = std::filesystem;

namespace {

bool ends_with_ignoring_case(std::wstring_view text, std::wstring_view suffix) {
  if (text.size() < suffix.size()) return false;
  text = text.substr(text.size() - suffix.size());
  for (std::size_t i = 0; i < suffix.size(); ++i)
    if (towlower(text[i]) != towlower(suffix[i])) return false;
  return true;
}

// On success the query returns the length without the NUL, but for a short buffer it returns the
// size needed with the NUL. If 300 is needed, the first call returns 300 (not below 260), the
// buffer grows to 300 and the second call returns 299. A failure returns 0 and gives an empty
// path.
fs::path system_folder(UINT (*query)(LPWSTR, UINT)) {
  std::wstring folder(MAX_PATH, L'\0');
  UINT length = query(folder.data(), static_cast<UINT>(folder.size()));
  if (length >= folder.size()) {
    folder.resize(length);
    length = query(folder.data(), static_cast<UINT>(folder.size()));
  }
  folder.resize(length < folder.size() ? length : 0);
  return fs::path(folder);
}

// The system functions use the WINAPI calling convention, which on 32-bit x86 differs from that of
// a plain function pointer; these wrappers have the type `system_folder` takes.
UINT windows_folder(LPWSTR buffer, UINT size) { return GetSystemWindowsDirectoryW(buffer, size); }
UINT system32_folder(LPWSTR buffer, UINT size) { return GetSystemDirectoryW(buffer, size); }

fs::path host_folder() {
  std::wstring module(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, module.data(), static_cast<DWORD>(module.size()));
    if (length == 0) return {};
    // A path that does not fit is cut and the returned length equals the buffer size, so only a
    // smaller length proves it whole. Otherwise the buffer doubles: 260, 520, 1040.
    if (length < module.size()) {
      module.resize(length);
      break;
    }
    module.resize(module.size() * 2);
  }
  return fs::path(module).parent_path();
}

}  // namespace

// "git" becomes "git.exe", "npm.cmd" is a batch launcher, and "tool.py" is refused. So is
// "python3.11", whose ".11" counts as an extension; it has to be given as "python3.11.exe".
Result<ProgramFile> program_file(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return fail("nome de programa vazio");
  for (unsigned char c : name)
    if (c < 0x20 || c == '\\' || c == '/' || c == ':' || c == '"' || c == '<' || c == '>' || c == '|' || c == '?' ||
        c == '*' || c >= 0x80)
      return fail("nome de programa inválido: " + std::string(name));
  // Widening byte by byte is right for ASCII alone, which is why bytes from 0x80 up were refused.
  const std::wstring wide(name.begin(), name.end());  // ASCII only, checked above
  if (ends_with_ignoring_case(wide, L".cmd") || ends_with_ignoring_case(wide, L".bat"))
    return ProgramFile{wide, ProgramKind::BatchLauncher};
  if (ends_with_ignoring_case(wide, L".exe")) return ProgramFile{wide, ProgramKind::Executable};
  if (fs::path(wide).has_extension()) return fail("tipo de programa não suportado: " + std::string(name));
  return ProgramFile{wide + L".exe", ProgramKind::Executable};
}

std::vector<fs::path> path_folders(std::wstring_view path_value) {
  std::vector<fs::path> folders;
  std::size_t start = 0;
  // `<=` lets the loop see the empty entry after a final ";" and still end, since `start` then
  // passes the size. Empty entries are skipped below.
  while (start <= path_value.size()) {
    std::size_t end = path_value.find(L';', start);
    if (end == std::wstring_view::npos) end = path_value.size();
    std::wstring_view entry = path_value.substr(start, end - start);
    start = end + 1;
    while (!entry.empty() && (entry.front() == L' ' || entry.front() == L'\t')) entry.remove_prefix(1);
    while (!entry.empty() && (entry.back() == L' ' || entry.back() == L'\t')) entry.remove_suffix(1);
    if (entry.size() >= 2 && entry.front() == L'"' && entry.back() == L'"') entry = entry.substr(1, entry.size() - 2);
    const fs::path folder(entry);
    // "C:x" and "\x" count as relative too: both depend on a current folder.
    if (entry.empty() || !folder.is_absolute()) continue;
    folders.push_back(folder);
  }
  return folders;
}

Result<fs::path> find_program(const std::wstring& file_name, const std::vector<fs::path>& folders) {
  for (const fs::path& folder : folders) {
    const fs::path candidate = folder / file_name;
    // Only the attributes are read: the file is not opened, and a folder that does not exist just
    // fails the query.
    const DWORD attributes = GetFileAttributesW(candidate.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return candidate;
  }
  return fail("programa não encontrado na pasta do Velarto Hub, nas pastas do Windows nem no PATH");
}

std::vector<fs::path> fixed_search_folders() {
  std::vector<fs::path> folders;
  // An empty folder must not enter the list: joined with a file name it would give a relative
  // path, looked up in the current folder.
  if (fs::path host = host_folder(); !host.empty()) folders.push_back(host);
  if (fs::path system32 = system_folder(system32_folder); !system32.empty()) folders.push_back(system32);
  if (fs::path windows = system_folder(windows_folder); !windows.empty()) {
    folders.push_back(windows / L"System");
    folders.push_back(windows);
  }
  return folders;
}

fs::path command_interpreter() { return system_folder(system32_folder) / L"cmd.exe"; }

}  // namespace velarto::windows
