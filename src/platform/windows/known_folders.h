#pragma once
#include "core/platform.h"

namespace velarto::windows {

// Documents is the user's Documents known folder, wherever it was redirected.
class ShellKnownFolders final : public KnownFolders {
 public:
  Result<std::filesystem::path> documents() override;
};

}  // namespace velarto::windows
