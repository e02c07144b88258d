#pragma once
// What the page must know about the system it runs on to name what really
// happens there: which system it is and, on Linux, which family of
// distribution (its package names and its package manager's command).
#include <string>
#include <string_view>

#include "core/bridge.h"

namespace velarto {

struct SystemFacts {
  std::string os;            // "linux" or "windows"
  std::string distribution;  // "debian", "fedora" or "other"; empty off Linux
};

// The family named by an os-release text (ID, then each word of ID_LIKE):
// Debian and its derivatives, Fedora and its relatives, or "other".
std::string distribution_family(std::string_view os_release);

Json to_json(const SystemFacts& facts);

}  // namespace velarto
