#pragma once
// Copies an old application's files into a project's `_legacy_reference`
// folder, within fixed limits, and keeps that folder out of Git, Vercel and
// TypeScript. The whole copy is planned before anything is copied, so a
// selection that breaks a rule or a limit leaves the project untouched.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/bridge.h"
#include "core/result.h"
#include "core/std_file_identity.h"

namespace velarto {

inline constexpr std::uint64_t kImportMaxFiles = 20000;
inline constexpr std::uint64_t kImportMaxBytes = 1073741824;  // shown to the user as "1 GB"

// Folders left out wherever they are found inside a chosen folder; compared
// with the whole name, ignoring the case of ASCII letters.
inline constexpr std::array<std::string_view, 6> kSkippedFolderNames = {".git",    "node_modules", ".next",
                                                                        ".vercel", ".svn",         "__pycache__"};

// The folder names themselves live in core/config.h.
inline constexpr std::string_view kGitignoreComment =
    "Arquivos de referência do app antigo (importados pelo Velarto Hub; não vão para o GitHub)";
inline constexpr std::string_view kVercelignoreComment = "Arquivos de referência do app antigo (não são publicados)";

struct ImportSummary {
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
  std::uint64_t skipped = 0;
  std::string destination;
  // Project files the import would have edited (.gitignore, .vercelignore,
  // tsconfig.json) that are links, and so were left as they are.
  std::vector<std::string> untouched;
};

// {files, bytes, skipped, destination, untouched}.
Json to_json(const ImportSummary& summary);

struct ImportPlan {
  std::vector<std::pair<std::filesystem::path, std::filesystem::path>> entries;  // (source file, target file)
  std::vector<std::uint64_t> sizes;                                              // of each entry's source
  std::uint64_t bytes = 0;
  std::uint64_t skipped = 0;
};

bool is_skipped_folder_name(std::string_view name);

// The names of `path`, root first, without the empty one a trailing separator
// gives.
std::vector<std::filesystem::path> path_components(const std::filesystem::path& path);

// True when `path` starts with every component of `prefix` (component by
// component, so "/a/bc" does not begin with "/a/b").
bool path_begins_with(const std::filesystem::path& path, const std::filesystem::path& prefix);

// Removes a leading extended-length prefix (\\?\, and \\?\UNC\ for shares).
std::string without_extended_prefix(std::string text);

// The checks that run on the calling thread: Documents, the projects root and
// the project folder. Gives the canonical project folder. `documents` is what
// the platform answered for the user's Documents folder. Paths given as text
// are UTF-8; `files` resolves canonical forms and tells links apart.
Result<std::filesystem::path> check_import_project(const Result<std::filesystem::path>& documents,
                                                   const std::string& project_dir,
                                                   FileIdentity& files = default_file_identity());

// The refusal when `_legacy_reference` itself is a link: nothing is copied
// through it.
std::string linked_destination_message();

// Checks every source and plans the whole copy; copies nothing.
// Blocking: walks the chosen folders.
Result<ImportPlan> plan_legacy_import(const std::filesystem::path& canonical_project,
                                      const std::vector<std::string>& sources,
                                      FileIdentity& files = default_file_identity());

// Everything after the project checks: plan, copy, ignore files, tsconfig.
// Nothing is ever written through a link: a linked `_legacy_reference` refuses
// the import; a link met at a target file or folder is skipped and counted in
// `skipped` (its files are neither copied nor counted); a linked ignore file or
// tsconfig.json is left alone and named in `untouched`.
// Blocking: run it on a worker thread.
Result<ImportSummary> import_into_project(const std::filesystem::path& canonical_project,
                                          const std::vector<std::string>& sources,
                                          FileIdentity& files = default_file_identity());

// The whole command in one call (tests and benchmarks). Blocking.
Result<ImportSummary> import_legacy_files(const Result<std::filesystem::path>& documents,
                                          const std::string& project_dir, const std::vector<std::string>& sources,
                                          FileIdentity& files = default_file_identity());

}  // namespace velarto
