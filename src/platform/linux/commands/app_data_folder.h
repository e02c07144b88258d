#pragma once
// The host's data folder on Linux: $XDG_DATA_HOME/<application id>, the folder
// whose web view profile the window uses too.
#include "core/platform.h"

namespace velarto::linux_backend {

class XdgAppDataFolder final : public AppDataFolder {
 public:
  Result<std::filesystem::path> path() override;
  // fsync(2).
  Result<void> sync_file(const std::filesystem::path& file) override;
};

}  // namespace velarto::linux_backend
