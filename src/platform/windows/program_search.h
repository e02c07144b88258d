#pragma once
// Finding a program by its bare name: a name without an extension means an
// executable (".exe"); a ".cmd" (or ".bat") name is a batch launcher that runs
// through the command interpreter. The folders searched are the host's own
// folder, the Windows system folders, then the folders of the current PATH,
// never the working folder.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace velarto::windows {

enum class ProgramKind { Executable, BatchLauncher };

struct ProgramFile {
  std::wstring file_name;
  ProgramKind kind;
};

// The file a bare name stands for. A name with a folder, a drive or a
// character that no file name may hold is refused.
Result<ProgramFile> program_file(std::string_view name);

// The folders of a PATH value in order: entries split at ";", surrounding
// quotes removed. Relative entries are left out, so a program can never be
// picked up from whatever folder happens to be current.
std::vector<std::filesystem::path> path_folders(std::wstring_view path_value);

// The first folder holding `file_name` as a file (not a folder).
Result<std::filesystem::path> find_program(const std::wstring& file_name,
                                           const std::vector<std::filesystem::path>& folders);

// The host's folder, then System32, the 16-bit system folder and the Windows
// folder: the fixed start of every search.
std::vector<std::filesystem::path> fixed_search_folders();

// The command interpreter that runs batch launchers: cmd.exe of System32,
// never one found on the PATH.
std::filesystem::path command_interpreter();

}  // namespace velarto::windows
