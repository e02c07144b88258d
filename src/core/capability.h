#pragma once
// The capability that bounds every host service: the process allow-list with its
// argument rules, the URL allow-list, the file scope and the opener scope. All
// tables are data; the checks are small functions over them.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace velarto {
class FileIdentity;
}

namespace velarto::capability {

// SystemPackages: exactly "install" followed by one or more names of
// config::kSystemPackageNames.
enum class ArgumentRule { Any, Console, ConsoleWithPrompt, SystemPackages };

struct ProcessEntry {
  std::string_view id;
  std::string_view program;
  ArgumentRule rule;
  bool run_to_completion;        // admitted by the "run and collect output" operation too
  std::string_view prompt = {};  // ConsoleWithPrompt: the request handed to Claude Code
};

// The 15 ids the page may start. "packagekit" is no program: the Linux backend
// answers it with its own PackageKit client (elsewhere it cannot start).
const std::vector<ProcessEntry>& process_allow_list();

// A console window running Claude Code in a validated folder.
struct ConsoleRequest {
  std::string folder;
  std::optional<std::string> prompt;  // always the built-in migration prompt when set
};

// What the platform starts after the check: a program with its arguments as the
// capability built them, or a console (which the platform turns into its own
// terminal command line).
struct StartPlan {
  std::string id;
  std::string program;
  std::vector<std::string> args;
  std::optional<ConsoleRequest> console;
};

enum class FolderSyntax { Windows, Posix };

// Longest folder a console may open, in characters: the Windows path limit
// (MAX_PATH less its terminating nul) and PATH_MAX less its nul on POSIX.
inline constexpr std::size_t kMaxWindowsFolderLength = 259;
inline constexpr std::size_t kMaxPosixFolderLength = 4095;
// Longest URL (or shell-open text) any check looks at, in bytes.
inline constexpr std::size_t kMaxUrlLength = 8192;

// CONSOLE_FOLDER_PATTERN and its POSIX twin, matched against the whole text,
// after the text has been bounded to the folder limits above.
bool console_folder_allowed(std::string_view folder, FolderSyntax syntax);
inline constexpr std::string_view kConsoleFolderPattern = R"([A-Za-z]:\\[^"%^&|<>\r\n]*[^\\"%^&|<>\r\n])";

enum class StartKind { WithEvents, RunToCompletion };

// Checks a start request; builds the argument list position by position for the
// console ids. Refusals are the error texts the page sees.
Result<StartPlan> check_start(std::string_view id, const std::vector<std::string>& page_args, StartKind kind,
                              FolderSyntax syntax);

// The HTTP URL allow-list, derived from the default server address.
bool url_allowed(std::string_view url, std::string_view default_api_url);

// The file scope: the projects folder and everything below it, never a path
// with a ".." segment. `path` is UTF-8 text. Links are resolved through `files`
// so that one cannot lead out; a link that resolves nowhere is refused.
Result<std::filesystem::path> check_file_path(std::string_view path, const std::filesystem::path& documents_dir,
                                              FileIdentity& files);

// Opener URL scope: mailto:, tel:, http://, https://.
bool opener_url_allowed(std::string_view url);

// What the opener opens by path: an existing folder, named by an absolute path
// (a link to a folder counts as the folder). Never a file: the system's default
// handler for a file may be the file itself run as a program (an .exe, a .cmd, a
// shortcut, a script, a .desktop entry). A file is shown in its folder instead.
Result<std::filesystem::path> check_folder_to_open(std::string_view path);

// The process service's own shell-open pattern.
bool shell_open_allowed(std::string_view text);

}  // namespace velarto::capability
