#pragma once
#include "core/platform.h"

namespace velarto::windows {

// Documents is the user's Documents known folder, wherever it was redirected.
class ShellKnownFolders final : public KnownFolders {
 public:
  Result<std::filesystem::path> documents() override;
};

// The user's local application data folder (%LOCALAPPDATA%), which holds the web view's profile.
Result<std::filesystem::path> local_app_data();

}  // namespace velarto::windows
