#pragma once
// Rebuilds the host's own PATH from the machine and user values that installers
// edit, keeping the folders only the running process had, without duplicates.
// The merge is pure; where the values come from is the platform's business.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace velarto {

enum class PathStyle {
  // ";" between folders; a folder's key drops trailing backslashes and ignores
  // ASCII letter case; variable names ignore letter case.
  Windows,
  // ":" between folders; a folder's key drops trailing slashes ("/usr/bin/" and
  // "/usr/bin" are one folder) and keeps letter case, as Linux folders do.
  Posix,
};

char path_list_separator(PathStyle style);

// The key under which two spellings of one folder count as the same entry.
std::string path_duplicate_key(std::string_view entry, PathStyle style);

// Finds `name` in an environment block of "NAME=value" texts, the way the
// platform compares names. A value that is not valid UTF-8 counts as absent.
std::optional<std::string> find_environment_variable(const std::vector<std::string>& environment, std::string_view name,
                                                     PathStyle style);

using VariableLookup = std::function<std::optional<std::string>(std::string_view name)>;

// One left-to-right pass over %NAME% references: a known, non-empty name is
// replaced by its value (not expanded again); anything else stays as written.
std::string expand_percent_references(std::string_view text, const VariableLookup& lookup);

// The new PATH: sources in order (machine, user, process), each split at the
// separator; pieces trimmed and expanded; empty ones and repeats dropped, the
// first written form of a folder kept in its first position.
std::string merge_path_sources(const std::vector<std::string>& sources, PathStyle style, const VariableLookup& lookup);

// Where the three PATH values come from and where the result goes.
class PathSources {
 public:
  virtual ~PathSources() = default;
  virtual PathStyle style() const = 0;
  // Each source that cannot be read answers the empty text.
  virtual std::string machine() = 0;
  virtual std::string user() = 0;
  virtual std::string process() = 0;
  // A variable of the host process's environment, for %NAME% references.
  virtual std::optional<std::string> variable(std::string_view name) = 0;
  // Replaces the host process's PATH; on failure the old one stays.
  virtual Result<void> set_process_path(const std::string& text) = 0;
};

// The whole refresh. Never fails: a PATH the system refuses leaves the old one.
void refresh_path(PathSources& sources);

}  // namespace velarto
