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

// The host's data folder: %LOCALAPPDATA%\<application id>, the web view's profile folder.
class LocalAppDataFolder final : public AppDataFolder {
 public:
  Result<std::filesystem::path> path() override;
  // FlushFileBuffers.
  Result<void> sync_file(const std::filesystem::path& file) override;
};

}  // namespace velarto::windows
