#pragma once
// npm's user prefix on Linux: ~/.local, whose bin folder is added to the user's
// PATH through a file of our own in environment.d, which the session (and our
// PATH refresh) reads. A prefix that belongs to the system is never touched.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "commands/application_commands.h"
#include "platform/linux/commands/linux_path_sources.h"

namespace velarto::linux_backend {

// The name of our file in environment.d.
inline constexpr std::string_view kUserPathFileName = "60-velarto-hub.conf";

// Our file's text with `folder` added after everything it already adds, or
// nothing when it already names the folder.
std::optional<std::string> user_path_file_with(std::string_view existing, std::string_view folder);

class LinuxUserPrograms final : public UserPrograms {
 public:
  LinuxUserPrograms(std::filesystem::path home, std::filesystem::path user_path_folder, LinuxPathSources* sources);
  static LinuxUserPrograms for_current_user(LinuxPathSources* sources);

  Result<std::string> prepare_npm_prefix() override;

 private:
  std::filesystem::path home_;
  std::filesystem::path user_path_folder_;
  LinuxPathSources* sources_;
};

}  // namespace velarto::linux_backend
