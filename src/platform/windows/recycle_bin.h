#pragma once
// The Recycle Bin through the shell, with no window of its own. An item the
// shell would destroy rather than recycle (too big for the bin, a drive without
// one, a bin turned off) is refused instead, and stays where it was.
#include "core/platform.h"

namespace velarto::windows {

class ShellRecycleBin final : public Trash {
 public:
  // Runs on a thread of its own, in a single-threaded COM apartment.
  Result<void> move_to_trash(const std::filesystem::path& item) override;
};

}  // namespace velarto::windows
