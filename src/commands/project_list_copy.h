#pragma once
// The host's copy of the page's project list: one JSON file in the app's data
// folder, so that a web view profile emptied or lost does not take the list
// with it. The page decides what goes in (it never puts a secret there); the
// host only keeps the text whole.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/platform.h"
#include "core/result.h"

namespace velarto {

inline constexpr std::string_view kProjectListCopyFileName = "projects.json";
// Far above any real list (a record is a few hundred bytes) and within what the
// page's own storage holds (about 5 MB per origin), so a list the page kept fits
// here; it bounds what one bridge message may make the host write or read.
inline constexpr std::uintmax_t kProjectListCopyMaxBytes = 4 * 1024 * 1024;

// A list copy is a JSON array of projects (as earlier releases wrote it) or an
// object {"revision": N, "projects": [...]}, N the page's stamp of that list.
// The copy's text, or nothing when there is none yet, or it cannot be read, is
// too large or is not a list copy. A damaged copy is left as it is.
std::optional<std::string> read_project_list_copy(AppDataFolder& folder);

// Replaces the copy whole: written beside it (readable by the user only), made
// to reach the disk, then renamed over it, so a crash at any point leaves either
// the old copy or the new one. Refuses text that is not a list copy or is
// larger than kProjectListCopyMaxBytes. Makes the folder when missing.
Result<void> write_project_list_copy(AppDataFolder& folder, const std::string& contents);

}  // namespace velarto
