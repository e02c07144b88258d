#pragma once
// The user's trash through GIO: the home trash ($XDG_DATA_HOME/Trash) for items
// on the home folder's file system, a .Trash folder at the top of any other.
#include "core/platform.h"

namespace velarto::linux_backend {

class GioTrash final : public Trash {
 public:
  Result<void> move_to_trash(const std::filesystem::path& item) override;
};

}  // namespace velarto::linux_backend
